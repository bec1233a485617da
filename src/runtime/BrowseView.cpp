#include "BrowseView.h"
#include "BrowseModel.h"
#include "DialogUnits.h"
#include "IniManager.h"
#include "TwoLineDelegate.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWheelEvent>
#include <cmath>

namespace tbx {

namespace {

// Resolution of the thumb when the position is an estimate.
constexpr int kEstimateScale = BrowseModel::FractionScale;

// Draws a cell with the column's indent between its border and the text.
class IndentDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    BrowseModel* model = nullptr;
    // The row drawn highlighted, -1 for none (see BrowseView::syncCurrent).
    int highlightRow = -1;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.state.setFlag(QStyle::State_Selected, index.row() == highlightRow);
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        const QString text = opt.text;
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        if (text.isEmpty())
            return;
        QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
        const int indent = model && index.column() < model->columnCount()
                               ? DialogUnits(opt.font).toPixelsX(model->columnAt(index.column()).indent)
                               : 0;
        if (opt.displayAlignment & Qt::AlignLeft)
            r.adjust(indent, 0, 0, 0);
        else if (opt.displayAlignment & Qt::AlignRight)
            r.adjust(0, 0, -indent, 0);
        const bool selected = opt.state & QStyle::State_Selected;
        const QVariant fg = index.data(Qt::ForegroundRole);
        QColor pen = selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text);
        if (!selected && fg.isValid())
            pen = fg.value<QColor>();
        painter->save();
        painter->setPen(pen);
        painter->setFont(opt.font);
        painter->drawText(r, int(opt.displayAlignment), opt.fontMetrics.elidedText(text, Qt::ElideRight, r.width()));
        painter->restore();
    }
};

// The list's own scroll bar. It is never disabled: switching a widget off and on goes through the
// whole of Qt's enabling (events, the accessibility layer), which cost a list moving between a long
// and a short reading a tenth of the move; with nothing to scroll it has an empty range and is
// drawn as a disabled bar, and its actions do nothing.
class ListScrollBar : public QScrollBar
{
public:
    explicit ListScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}
    bool hasRoom() const { return maximum() > minimum(); }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (hasRoom()) {
            QScrollBar::paintEvent(e); // with its pressed and hovered parts
            return;
        }
        QPainter p(this);
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        // The option comes without parts to draw: without them the style paints nothing, and the
        // window's wallpaper shows where the bar is.
        opt.subControls = QStyle::SC_All;
        opt.activeSubControls = QStyle::SC_None;
        opt.state &= ~(QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken);
        opt.palette.setCurrentColorGroup(QPalette::Disabled);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, this);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (hasRoom())
            QScrollBar::mousePressEvent(e);
        else
            e->accept();
    }
    void wheelEvent(QWheelEvent* e) override
    {
        if (hasRoom())
            QScrollBar::wheelEvent(e);
        else
            e->ignore();
    }
};

} // namespace

// The header: a press on a movable section waits to see whether it becomes a drag. Qt paints the
// pressed section into a drag image at every press of a movable header, which costs a click (a
// sort) a good part of the list's reading; a click is passed on as a click of a header whose
// sections do not move, a drag as the press and moves Qt expects.
//
// For a two-line list the header draws each section on two lines too: the section's own header on
// the first, the headers of its second-line slots below, and the sort indicator beside the sort
// column's header wherever it stands.
class BrowseHeader : public QHeaderView
{
public:
    explicit BrowseHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

    // The header keeps its own copy of what it draws: it may paint while its list is going away.
    void setTwoLines(const TwoLineLayout& lines)
    {
        m_lines = lines;
        updateGeometry();
        viewport()->update();
    }
    void setSortMark(int column, Qt::SortOrder order)
    {
        m_sortColumn = column;
        m_sortOrder = order;
        viewport()->update();
    }

    // Where the last press was, to tell which line of a section a click was on.
    QPoint lastPress() const { return m_lastPress; }

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        if (!m_lines.isEmpty())
            s.setHeight(qMax(s.height(), TwoLineLayout::rowHeight(fontMetrics()) + 4));
        return s;
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int section) const override
    {
        const TwoLineLayout* lines = &m_lines;
        if (m_lines.isEmpty() || !model()) {
            QHeaderView::paintSection(painter, rect, section);
            return;
        }
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = section;
        opt.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        opt.position = QStyleOptionHeader::Middle;
        painter->save();
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        painter->setClipRect(rect, Qt::IntersectClip);
        painter->setPen(palette().color(QPalette::ButtonText));
        const DialogUnits du(font());
        const QRect inner = rect.adjusted(0, 2, 0, -2);
        auto draw = [&](int column, const QRect& place) {
            const int pad = 4;
            const QRect visible = TwoLineDelegate::visibleSlot(*lines, this, section, place, inner);
            QString text = model()->headerData(column, Qt::Horizontal).toString();
            const bool sorted = column == m_sortColumn;
            const int arrow = sorted ? fontMetrics().height() / 2 + 2 : 0;
            QRect r = visible.adjusted(pad, 0, -pad - arrow, 0);
            if (r.width() <= 0)
                return;
            text = fontMetrics().elidedText(text, Qt::ElideRight, r.width());
            painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
            if (sorted) {
                // A small triangle after the text: up for ascending, down for descending.
                const int x = r.left() + fontMetrics().horizontalAdvance(text) + 3;
                const int y = r.center().y();
                const int h = arrow / 2;
                QPolygon tri;
                if (m_sortOrder == Qt::AscendingOrder)
                    tri << QPoint(x, y + h / 2) << QPoint(x + h * 2, y + h / 2) << QPoint(x + h, y - h / 2 - 1);
                else
                    tri << QPoint(x, y - h / 2) << QPoint(x + h * 2, y - h / 2) << QPoint(x + h, y + h / 2 + 1);
                painter->setBrush(palette().color(QPalette::ButtonText));
                painter->drawPolygon(tri);
                painter->setBrush(Qt::NoBrush);
            }
        };
        draw(section, TwoLineLayout::firstLine(inner));
        // A slot's header may run on to the next slot (a narrow Ranking under Brand keeps its word).
        const std::vector<TwoLineLayout::Slot> under = lines->secondLine(section);
        for (size_t i = 0; i < under.size(); ++i) {
            QRect place = lines->place(under[i].column, section, inner, du);
            const int end = i + 1 < under.size() ? lines->place(under[i + 1].column, section, inner, du).left() - 1
                                                 : inner.right();
            place.setRight(qMax(place.right(), end));
            draw(under[i].column, place);
        }
        painter->restore();
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        m_lastPress = e->position().toPoint();
        m_held = false;
        if (e->button() == Qt::LeftButton && sectionsMovable() && !nearHandle(e->position().toPoint())) {
            m_held = true;
            m_pressPos = e->position();
            m_pressGlobal = e->globalPosition();
            m_modifiers = e->modifiers();
            e->accept();
            return;
        }
        QHeaderView::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_held) {
            if (!(e->buttons() & Qt::LeftButton)) {
                m_held = false;
            } else if ((e->position() - m_pressPos).manhattanLength() < QApplication::startDragDistance()) {
                e->accept();
                return;
            } else {
                m_held = false;
                QMouseEvent press(QEvent::MouseButtonPress, m_pressPos, m_pressGlobal, Qt::LeftButton, Qt::LeftButton,
                                  m_modifiers);
                QHeaderView::mousePressEvent(&press);
            }
        }
        QHeaderView::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (m_held && e->button() == Qt::LeftButton) {
            m_held = false;
            QMouseEvent press(QEvent::MouseButtonPress, m_pressPos, m_pressGlobal, Qt::LeftButton, Qt::LeftButton,
                              m_modifiers);
            setSectionsMovable(false);
            QHeaderView::mousePressEvent(&press);
            setSectionsMovable(true);
        }
        QHeaderView::mouseReleaseEvent(e);
    }

private:
    // Within the grip of a section's edge, where a press resizes.
    bool nearHandle(const QPoint& pos) const
    {
        const int at = orientation() == Qt::Horizontal ? pos.x() : pos.y();
        const int section = logicalIndexAt(at);
        if (section < 0)
            return true;
        const int margin = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
        const int start = sectionViewportPosition(section);
        const int end = start + sectionSize(section);
        return at - start < margin || end - at <= margin;
    }

    TwoLineLayout m_lines;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QPoint m_lastPress;
    bool m_held = false;
    QPointF m_pressPos, m_pressGlobal;
    Qt::KeyboardModifiers m_modifiers;
};

// The inner table: hands the moves that reach past the shown rows to the browse view.
class BrowseTable : public QTableView
{
public:
    explicit BrowseTable(BrowseView* owner) : QTableView(owner), m_owner(owner) {}
    // The owner is being destroyed: hiding the children on the way must not call back into it.
    void detach() { m_owner = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (m_owner && m_owner->navigate(e->key(), e->modifiers()))
            e->accept();
        else
            QTableView::keyPressEvent(e);
    }
    void wheelEvent(QWheelEvent* e) override
    {
        const int dy = e->angleDelta().y();
        if (dy == 0 || !m_owner) {
            QTableView::wheelEvent(e);
            return;
        }
        m_wheel += dy;
        const int steps = m_wheel / 120;
        m_wheel -= steps * 120;
        if (steps && m_owner)
            m_owner->wheelRows(-steps * QApplication::wheelScrollLines());
        e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && m_owner && m_owner->clickMark(e->position().toPoint(), e->modifiers())) {
            e->accept();
            return;
        }
        QTableView::mousePressEvent(e);
    }

    void contextMenuEvent(QContextMenuEvent* e) override
    {
        // Only lists whose window has no menu of its own come here (the others ask for a custom one).
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (m_owner)
            m_owner->addListActions(menu);
        menu->popup(e->globalPos());
        e->accept();
    }

    void updateGeometries() override
    {
        QTableView::updateGeometries();
        // The viewport changes with the header and the horizontal scroll bar, not only on resizes.
        if (m_owner)
            m_owner->updateVisibleRows();
    }

private:
    BrowseView* m_owner;
    int m_wheel = 0;
};

BrowseView::BrowseView(QWidget* parent) : QWidget(parent)
{
    m_table = new BrowseTable(this);
    m_header = new BrowseHeader(m_table);
    m_table->setHorizontalHeader(m_header);
    // The highlight is the model's current row, drawn by the delegates: the view keeps no selection
    // (rebuilding a whole-row selection at each move cost a good part of a move).
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_table->setAutoScroll(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setCornerButtonEnabled(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    QHeaderView* h = m_table->horizontalHeader();
    h->setSectionsMovable(true);
    h->setSectionsClickable(true);
    h->setHighlightSections(false);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    h->setSortIndicatorShown(false);
    m_indentDelegate = new IndentDelegate(m_table);
    m_table->setItemDelegate(m_indentDelegate);

    m_bar = new ListScrollBar(this);
    m_bar->setFocusPolicy(Qt::NoFocus);
    m_bar->setRange(0, 0);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_bar);
    setFocusProxy(m_table);

    m_table->viewport()->installEventFilter(this);
    connect(h, &QHeaderView::sectionClicked, this,
            [this](int section) { emit headerClicked(headerColumnAt(section, m_header->lastPress())); });
    connect(h, &QHeaderView::sectionMoved, this, [this] { emit columnsMoved(); });
    connect(m_bar, &QScrollBar::actionTriggered, this, &BrowseView::onScrollAction);
    connect(m_bar, &QScrollBar::sliderReleased, this, &BrowseView::syncScrollBar);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!m_model || !index.isValid())
            return;
        m_model->setCurrentRow(index.row());
        emit rowDoubleClicked(m_model->rowidAt(index.row()));
    });
}

BrowseView::~BrowseView()
{
    emit aboutToBeDestroyed();
    m_table->detach();
}

QTableView* BrowseView::table() const
{
    return m_table;
}

void BrowseView::setModel(BrowseModel* model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    m_table->setModel(model);
    static_cast<IndentDelegate*>(m_indentDelegate)->model = model;
    if (m_twoLineDelegate)
        m_twoLineDelegate->setModel(model);
    setHighlightRow(-1);
    if (!model)
        return;
    connect(model, &BrowseModel::currentChanged, this, &BrowseView::syncCurrent);
    connect(model, &BrowseModel::windowMoved, this, [this] {
        syncCurrent();
        syncScrollBar();
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (m_syncing || !m_model || !current.isValid())
                    return;
                m_model->setCurrentRow(current.row());
                m_anchorRowid = m_model->currentRowid();
            });
    applyDesignWidths();
    updateVisibleRows();
    syncCurrent();
    syncScrollBar();
}

void BrowseView::applyDesignWidths()
{
    if (!m_model)
        return;
    const DialogUnits du(font());
    QHeaderView* h = m_table->horizontalHeader();
    // Never narrower than its title with the sort mark beside it: "Ranking" shows whole.
    const int margins = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) +
                        h->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const BrowseModel::Column& col = m_model->columnAt(c);
        if (col.width > 0)
            h->resizeSection(c,
                             qMax(du.toPixelsX(col.width), h->fontMetrics().horizontalAdvance(col.header) + margins));
    }
}

void BrowseView::setSortIndicator(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    if (!m_twoLines.isEmpty()) {
        // The two-line header draws its own indicator, beside a second-line header too.
        m_header->setSortIndicatorShown(false);
        m_header->setSortMark(column, order);
        return;
    }
    m_table->horizontalHeader()->setSortIndicatorShown(column >= 0);
    m_table->horizontalHeader()->setSortIndicator(column, order);
}

void BrowseView::setTwoLineLayout(const TwoLineLayout& layout)
{
    m_twoLines = layout;
    if (!m_twoLineDelegate)
        m_twoLineDelegate = new TwoLineDelegate(m_model, layout, m_table);
    m_twoLineDelegate->setLayout(layout);
    m_twoLineDelegate->setModel(m_model);
    m_twoLineDelegate->setHighlightRow(m_highlightRow);
    m_table->setItemDelegate(layout.isEmpty() ? static_cast<QAbstractItemDelegate*>(m_indentDelegate)
                                              : m_twoLineDelegate);
    const int n = m_model ? m_model->columnCount() : 0;
    for (int c = 0; c < n; ++c)
        m_table->setColumnHidden(c, layout.isOnSecondLine(c));
    m_header->setSortIndicatorShown(false);
    m_header->setTwoLines(layout);
    m_header->setSortMark(m_sortColumn, m_sortOrder);
    applyRowHeight();
    QMetaObject::invokeMethod(m_table, "updateGeometries", Qt::DirectConnection);
    m_table->viewport()->update();
}

void BrowseView::applyRowHeight()
{
    const QFontMetrics fm = m_table->fontMetrics();
    const int height = m_twoLines.isEmpty() ? fm.height() + 4 : TwoLineLayout::rowHeight(fm);
    if (m_table->verticalHeader()->defaultSectionSize() != height)
        m_table->verticalHeader()->setDefaultSectionSize(height);
    updateVisibleRows();
}

int BrowseView::headerColumnAt(int section, const QPoint& headerPos) const
{
    if (m_twoLines.isEmpty() || section < 0)
        return section;
    const QRect cell(m_header->sectionViewportPosition(section), 2, m_header->sectionSize(section),
                     m_header->height() - 4);
    return m_twoLines.columnAt(section, cell, headerPos, DialogUnits(m_header->font()));
}

int BrowseView::columnAt(const QPoint& viewportPos) const
{
    const int section = m_table->columnAt(viewportPos.x());
    const int row = m_table->rowAt(viewportPos.y());
    if (section < 0 || row < 0 || m_twoLines.isEmpty())
        return section;
    const QRect cell = m_table->visualRect(m_table->model()->index(row, section));
    return m_twoLines.columnAt(section, cell, viewportPos, DialogUnits(m_table->font()));
}

QRect BrowseView::valueRect(int row, int column) const
{
    if (!m_model || column < 0 || column >= m_model->columnCount())
        return {};
    const int section = m_twoLines.sectionOf(column);
    const QRect cell = m_table->visualRect(m_model->index(row, section));
    if (m_twoLines.isEmpty() || cell.isEmpty())
        return cell;
    return m_twoLines.place(column, section, cell, DialogUnits(m_table->font()));
}

void BrowseView::clearSortIndicator()
{
    setSortIndicator(-1, Qt::AscendingOrder);
}

// -- state ----------------------------------------------------------------------------------

BrowseState BrowseView::state() const
{
    BrowseState s;
    const QHeaderView* h = m_table->horizontalHeader();
    const DialogUnits du(font());
    const int n = m_model ? m_model->columnCount() : 0;
    for (int v = 0; v < n; ++v)
        s.columnOrder << h->logicalIndex(v);
    for (int c = 0; c < n; ++c)
        s.columnWidths << qMax(1, du.fromPixelsX(h->sectionSize(c)));
    s.sortColumn = m_sortColumn;
    s.sortDescending = m_sortOrder == Qt::DescendingOrder;
    s.filter = m_filterText;
    return s;
}

void BrowseView::applyState(const BrowseState& s)
{
    if (!m_model)
        return;
    QHeaderView* h = m_table->horizontalHeader();
    const int n = m_model->columnCount();
    if (s.hasOrderFor(n)) {
        const QSignalBlocker block(h);
        for (int v = 0; v < n; ++v)
            h->moveSection(h->visualIndex(s.columnOrder[v]), v);
    }
    if (s.hasWidthsFor(n)) {
        const DialogUnits du(font());
        for (int c = 0; c < n; ++c)
            h->resizeSection(c, du.toPixelsX(s.columnWidths[c]));
    }
    if (s.sortColumn >= 0 && s.sortColumn < n)
        setSortIndicator(s.sortColumn, s.sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_filterText = s.filter;
}

void BrowseView::saveState(IniManager& ini, const QString& section, const QString& list) const
{
    state().save(ini, section, list);
}

BrowseState BrowseView::restoreState(const IniManager& ini, const QString& section, const QString& list)
{
    const BrowseState s = BrowseState::load(ini, section, list);
    applyState(s);
    return s;
}

// -- moving ---------------------------------------------------------------------------------

bool BrowseView::navigate(int key, Qt::KeyboardModifiers modifiers)
{
    if (!m_model)
        return false;
    // Requests: a move that needs rows read elsewhere waits for them (see BrowseModel::requestMove).
    using Move = BrowseModel::Move;
    switch (key) {
    case Qt::Key_Up:
        m_model->requestMove(Move::Current, -1);
        break;
    case Qt::Key_Down:
        m_model->requestMove(Move::Current, 1);
        break;
    case Qt::Key_PageUp:
        m_model->requestMove(Move::Current, -m_model->visibleRows());
        break;
    case Qt::Key_PageDown:
        m_model->requestMove(Move::Current, m_model->visibleRows());
        break;
    case Qt::Key_Home:
        m_model->requestMove(Move::First);
        break;
    case Qt::Key_End:
        m_model->requestMove(Move::Last);
        break;
    default:
        return false;
    }
    Q_UNUSED(modifiers); // Ctrl+Home and Ctrl+End go to the ends of the list like Home and End
    m_anchorRowid = m_model->currentRowid();
    return true;
}

void BrowseView::wheelRows(int rows)
{
    if (m_model)
        m_model->requestMove(BrowseModel::Move::Scroll, rows);
}

bool BrowseView::clickMark(const QPoint& pos, Qt::KeyboardModifiers modifiers)
{
    if (!m_model || !m_markByClicks || !(modifiers & (Qt::ControlModifier | Qt::ShiftModifier)))
        return false;
    const QModelIndex index = m_table->indexAt(pos);
    if (!index.isValid())
        return false;
    const qint64 rowid = m_model->rowidAt(index.row());
    if (modifiers & Qt::ShiftModifier) {
        m_model->markRange(m_anchorRowid ? m_anchorRowid : m_model->currentRowid(), rowid);
    } else {
        m_model->toggleMarked(rowid);
        m_anchorRowid = rowid;
    }
    m_model->setCurrentRow(index.row());
    if (!(modifiers & Qt::ShiftModifier))
        m_anchorRowid = rowid;
    emit marksClicked();
    return true;
}

void BrowseView::updateVisibleRows()
{
    if (!m_model)
        return;
    const int rowHeight = qMax(1, m_table->verticalHeader()->defaultSectionSize());
    m_model->setVisibleRows(qMax(1, m_table->viewport()->height() / rowHeight));
}

void BrowseView::syncCurrent()
{
    if (!m_model || m_syncing)
        return;
    m_syncing = true;
    QItemSelectionModel* sel = m_table->selectionModel();
    const int row = m_model->currentRow();
    if (row >= 0) {
        const int column = sel->currentIndex().isValid() ? sel->currentIndex().column()
                                                         : qMax(0, m_table->horizontalHeader()->logicalIndexAt(0));
        const QModelIndex index = m_model->index(row, column);
        if (sel->currentIndex() != index) {
            // Quietly: the table's own handling of the change (repainting one cell, looking for an
            // editor to open, telling the accessibility layer) costs more than the move itself;
            // the rows whose look changes are repainted below.
            const QSignalBlocker quiet(sel);
            sel->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
    } else if (sel->currentIndex().isValid()) {
        const QSignalBlocker quiet(sel);
        sel->clearCurrentIndex();
    }
    setHighlightRow(row);
    m_syncing = false;
}

void BrowseView::setHighlightRow(int row)
{
    if (row == m_highlightRow)
        return;
    const int before = m_highlightRow;
    m_highlightRow = row;
    static_cast<IndentDelegate*>(m_indentDelegate)->highlightRow = row;
    if (m_twoLineDelegate)
        m_twoLineDelegate->setHighlightRow(row);
    // Only the two rows whose look changed are drawn again.
    QWidget* viewport = m_table->viewport();
    for (int r : {before, row}) {
        if (r >= 0 && r < m_table->model()->rowCount())
            viewport->update(QRect(0, m_table->rowViewportPosition(r), viewport->width(), m_table->rowHeight(r)));
    }
}

void BrowseView::syncScrollBar()
{
    if (!m_model)
        return;
    const QSignalBlocker block(m_bar);
    // The bar is touched only where it changes: a list moving between a long and a short reading
    // (the lines of one purchase, then of another) should not restyle and repaint it for nothing.
    // A bar with nothing to scroll has an empty range and draws itself disabled (ListScrollBar).
    const bool scrolls = !m_model->isEmpty() && !(m_model->atTop() && m_model->atBottom());
    if (!scrolls) {
        if (m_bar->maximum() != 0 || m_bar->minimum() != 0)
            m_bar->setRange(0, 0);
        return;
    }
    int maximum, page, value;
    if (!m_model->isMeasured()) {
        // The list was just read and its position not measured yet (the model does that on the next
        // turn of the event loop and says so): keep the thumb where the rows are known to be.
        maximum = kEstimateScale;
        page = kEstimateScale / 50;
        value = m_model->atTop() ? 0 : m_model->atBottom() ? kEstimateScale : m_bar->value();
    } else if (m_model->isPositionExact()) {
        const int visible = m_model->visibleRows();
        maximum = int(qMax<qint64>(0, m_model->exactCount() - visible));
        page = visible;
        value = int(qMax<qint64>(0, m_model->topIndex()));
    } else {
        maximum = kEstimateScale;
        page = kEstimateScale / 50;
        value = int(std::lround(m_model->topFraction() * kEstimateScale));
    }
    if (m_bar->minimum() != 0 || m_bar->maximum() != maximum)
        m_bar->setRange(0, maximum);
    if (m_bar->pageStep() != page)
        m_bar->setPageStep(page);
    if (m_bar->singleStep() != 1)
        m_bar->setSingleStep(1);
    if (!m_bar->isSliderDown() && m_bar->value() != value)
        m_bar->setValue(value);
}

void BrowseView::onScrollAction(int action)
{
    if (!m_model || m_bar->maximum() <= m_bar->minimum())
        return;
    using Move = BrowseModel::Move;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        m_model->requestMove(Move::Scroll, 1);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        m_model->requestMove(Move::Scroll, -1);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        m_model->requestMove(Move::Scroll, m_model->visibleRows());
        break;
    case QAbstractSlider::SliderPageStepSub:
        m_model->requestMove(Move::Scroll, -m_model->visibleRows());
        break;
    case QAbstractSlider::SliderToMinimum:
        m_model->requestMove(Move::Top);
        break;
    case QAbstractSlider::SliderToMaximum:
        m_model->requestMove(Move::Bottom);
        break;
    case QAbstractSlider::SliderMove:
        // The thumb follows the mouse while dragging; the list follows the thumb.
        m_model->requestMove(m_model->isPositionExact() ? Move::Index : Move::Fraction, m_bar->sliderPosition());
        return;
    default:
        return;
    }
    syncScrollBar();
}

bool BrowseView::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: the table's last events, in its destruction, must not look into it.
    if (event->type() == QEvent::Resize && m_table && watched == m_table->viewport())
        updateVisibleRows();
    return QWidget::eventFilter(watched, event);
}

void BrowseView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        applyRowHeight();
        applyDesignWidths();
    }
    QWidget::changeEvent(event);
}

} // namespace tbx
