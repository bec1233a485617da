/*
 * Shows contacts and their purchases as a tree that can be expanded, contracted and read again
 * without losing the user's place. The list widget reports which row to open or close, and this
 * window passes that to the model; full rebuilds go through rebuildKeeping(), which restores the
 * highlight and scroll position. The window also refreshes when it gains the focus from outside.
 * m_busy is shared by all these paths and keeps one from starting inside another, while
 * m_quietFocus holds back the focus refresh after a read error. init() opens the tables before the
 * first fill, and kill() closes them.
 */
#include "ContactTree.h"
#include "ContactTreeDelegate.h"
#include "ContactTreeList.h"
#include "ContactTreeModel.h"

#include "dictionary/RelationManager.h"
#include "runtime/DialogUnits.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

namespace tbx {

namespace {

// The tree's fixed-pitch face, so that the columns of the cigar lines line up.
QFont treeFont()
{
    if (QFontDatabase::hasFamily(QStringLiteral("Fixedsys"))) {
        QFont f(QStringLiteral("Fixedsys"), 10);
        f.setFixedPitch(true);
        return f;
    }
    // Where Fixedsys is not installed, the system's own fixed-pitch font keeps the columns
    // aligned.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(10);
    return f;
}

} // namespace

const QString& ContactTree::hintText()
{
    static const QString text = QStringLiteral(
        "RIGHT-Click / CTRL + Right Arrow (or Left Arrow) to Expand or Contract Tree");
    return text;
}

ContactTree::ContactTree() : ProcedureWindow(QStringLiteral("ContactTree"))
{
    setWindowTitle(QStringLiteral("Contact / Purchase Tree View"));
    setWindowIcon(QIcon(QStringLiteral(":/images/Contacts.ico")));
    setResizable(true);
    m_model = new ContactTreeModel(this);
    buildControls();
    connect(m_model, &ContactTreeModel::readFailed, this, &ContactTree::noteReadError);
    // This signal reports focus changes in the whole application, so onFocusChanged() has to sort
    // out the ones that concern this window.
    connect(qApp, &QApplication::focusChanged, this, &ContactTree::onFocusChanged);
}

ContactTree::~ContactTree() = default;

void ContactTree::buildControls()
{
    const DialogUnits du = DialogUnits::of(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.toPixelsX(4), du.toPixelsY(4), du.toPixelsX(4), du.toPixelsY(4));
    layout->setSpacing(du.toPixelsY(3));

    auto* top = new QHBoxLayout;
    top->setSpacing(du.toPixelsX(4));
    m_hygro = new QLabel(this);
    m_hygro->setPixmap(QPixmap(QStringLiteral(":/images/Hygro.gif")));
    m_hygro->setScaledContents(true);
    m_hygro->setFixedSize(du.toPixels(QSize(14, 20)));
    top->addWidget(m_hygro, 0, Qt::AlignTop);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(du.toPixelsX(4), du.toPixelsY(2), du.toPixelsX(4), du.toPixelsY(2));
    m_hint = new QLabel(hintText(), panel);
    m_hint->setObjectName(QStringLiteral("hint"));
    panelLayout->addWidget(m_hint);
    top->addWidget(panel, 1, Qt::AlignVCenter);
    layout->addLayout(top);

    m_tree = new ContactTreeList(this);
    m_tree->setObjectName(QStringLiteral("tree"));
    m_tree->setFont(treeFont());
    m_tree->treeDelegate()->setIcons({QIcon(QStringLiteral(":/images/Cigars.ico")),
                                      QIcon(QStringLiteral(":/images/Contacts.ico")),
                                      QIcon(QStringLiteral(":/images/purchase.ico"))});
    m_tree->setModel(m_model);
    // Makes the tree emit customContextMenuRequested, connected below, instead of handling the
    // menu itself.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_tree, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_expandAll = new QPushButton(QStringLiteral("&Expand All"), this);
    m_contractAll = new QPushButton(QStringLiteral("Co&ntract All"), this);
    m_exit = new QPushButton(QStringLiteral("E&xit"), this);
    for (QPushButton* b : {m_expandAll, m_contractAll, m_exit}) {
        // In a dialog, an auto-default button can be pressed by Enter while the focus is
        // elsewhere, such as in the tree.
        b->setAutoDefault(false);
        b->setMinimumSize(du.toPixels(QSize(50, 14)));
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);

    setTabOrder(m_tree, m_expandAll);
    setTabOrder(m_expandAll, m_contractAll);
    setTabOrder(m_contractAll, m_exit);
    setCancelButton(m_exit);

    const QSize design = du.toPixels(QSize(DesignWidth, DesignHeight));
    setMinimumSize(design);
    resize(design);

    connect(m_exit, &QPushButton::clicked, this, [this] { closeWindow(RequestCompleted); });
    connect(m_expandAll, &QPushButton::clicked, this, &ContactTree::expandAll);
    connect(m_contractAll, &QPushButton::clicked, this, &ContactTree::contractAll);
    connect(m_tree, &ContactTreeList::expandRequested, this, &ContactTree::expandRow);
    connect(m_tree, &ContactTreeList::contractRequested, this, &ContactTree::contractRow);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &ContactTree::showContextMenu);
}

bool ContactTree::init()
{
    // The locations with the files related to them: the purchases, their lines and the cigars.
    if (relationsOf<Location>().open() != 0)
        return false;
    // Set only after a successful open, so kill() closes the tables only when there is something
    // to close.
    m_tablesOpen = true;
    // Filled before the window shows, the root highlighted.
    m_busy = true;
    // With m_busy set, a focus change during this fill can't start a refresh on top of it.
    m_model->contractAll();
    m_busy = false;
    m_tree->selectRow(0);
    m_tree->setFocus(Qt::OtherFocusReason);
    return true;
}

void ContactTree::kill()
{
    if (!m_tablesOpen)
        return;
    relationsOf<Location>().close();
    m_tablesOpen = false;
}

// Runs `build` and then finds the highlighted record again by its level and position, since its
// row number may have changed. A call that arrives while another is at work is dropped, not
// queued.
template<class Build> void ContactTree::rebuildKeeping(Build build)
{
    if (m_busy)
        return;
    m_busy = true;
    const int index = m_tree->currentRow();
    qint32 level = 0;
    qint64 position = 0;
    if (index >= 0 && index < m_model->size()) {
        // The sign is left out of the search: a row with LEVEL -2 is looked up as level 2.
        level = std::abs(m_model->row(index).LEVEL);
        position = m_model->row(index).POSITION;
    }
    const int vertical = m_tree->verticalScrollBar()->value();
    const int horizontal = m_tree->horizontalScrollBar()->value();
    build();
    // Level 0 leads to the top row; it is also what remains when no valid row was highlighted
    // before.
    int row = level == 0 ? 0 : m_model->find(level, position);
    // The record is no longer in the tree, for instance because its branch was contracted. The
    // highlight stays near its old place: row 12 in a tree now 8 rows long becomes row 7.
    if (row < 0)
        row = qBound(0, index, m_model->size() - 1);
    // Laid out now, so the scroll bars take the new rows' range before they are set back.
    m_tree->doItemsLayout();
    m_tree->verticalScrollBar()->setValue(vertical);
    m_tree->horizontalScrollBar()->setValue(horizontal);
    m_tree->selectRow(row);
    m_busy = false;
}

void ContactTree::expandAll()
{
    rebuildKeeping([this] { m_model->expandAll(); });
}

void ContactTree::contractAll()
{
    rebuildKeeping([this] { m_model->contractAll(); });
}

void ContactTree::refresh()
{
    ++m_refreshes;
    rebuildKeeping([this] { m_model->rebuild(); });
}

// Works on the model directly, without the saving and restoring of highlight and scroll position
// that a full rebuild needs. contractRow() does the same, and both ignore requests that come while
// the tree is busy.
void ContactTree::expandRow(int row)
{
    if (m_busy)
        return;
    m_busy = true;
    m_model->expandRow(row);
    m_busy = false;
}

void ContactTree::contractRow(int row)
{
    if (m_busy)
        return;
    m_busy = true;
    m_model->contractRow(row);
    m_busy = false;
}

void ContactTree::onFocusChanged(QWidget* old, QWidget* now)
{
    // Gaining the focus: it comes to one of this window's controls from outside the window.
    if (!isOpen() || !now || !isAncestorOf(now) || (old && isAncestorOf(old)))
        return;
    // Closing an error message gives the focus back to this window. Without m_quietFocus that
    // would read the files again, fail again and show the message once more.
    if (m_busy || m_quietFocus)
        return;
    refresh();
}

void ContactTree::noteReadError()
{
    // The error manager has shown the message; the tree keeps what it read.
    m_quietFocus = true;
    // A zero timer fires when control is back in the event loop, so focus changes handled before
    // then start no refresh. With `this` as context, the call is dropped if the window is
    // destroyed first.
    QTimer::singleShot(0, this, [this] { m_quietFocus = false; });
}

void ContactTree::showContextMenu(const QPoint& pos)
{
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to outlive this method; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("&Expand All"), this, &ContactTree::expandAll);
    menu->addAction(QStringLiteral("Co&ntract All"), this, &ContactTree::contractAll);
    // For a scroll area the requested position is relative to the viewport, so it is the viewport
    // that maps it to the screen.
    menu->popup(m_tree->viewport()->mapToGlobal(pos));
}

} // namespace tbx
