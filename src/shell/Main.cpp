/*
 * Builds and runs the program's main frame: an MDI area with menus, a picture toolbar and a status
 * bar that shows the date and time. Menu items carry the names of the windows they start; the
 * window registry decides which are enabled, and toolbar buttons trigger the same items, so both
 * routes meet in startWindow. The constructor only assembles the frame. open() must follow to
 * place it, show it, start the one-second timer and put up the splash, and the timer later starts
 * the user's start-up windows. Closing asks the windows over the frame first, then the MDI
 * children, and stops at the first refusal.
 */
#include "Main.h"
#include "BackupData.h"
#include "ChangePassword.h"
#include "RestoreData.h"
#include "EditOptions.h"
#include "TBXAbout.h"
#include "TBXSplash.h"
#include "WindowArranger.h"

#include "dictionary/Dates.h"
#include "dictionary/Database.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/Globals.h"
#include "dictionary/Picture.h"
#include "dictionary/ServerSettings.h"
#include "reportengine/SharedPrinter.h"
#include "runtime/HelpKey.h"
#include "runtime/HelpWindow.h"
#include "runtime/ProcedureWindow.h"
#include "runtime/WindowPlacement.h"
#include "runtime/WindowRegistry.h"

#include <QApplication>
#include <QDir>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QScreen>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace tbx {

namespace {

// One name serves as the object name, the error manager's registration and the section of the
// saved placement. Registering and unregistering, like saving and restoring, must use the same
// text to match up.
const QString kProcedure = QStringLiteral("Main");

// The weekday names, Sunday first; each is held in 9 characters, shown without the trailing blanks.
const char* const kWeekdays[7] = {"Sunday   ", "Monday   ", "Tuesday  ", "Wednesday",
                                  "Thursday ", "Friday   ", "Saturday "};
const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};

} // namespace

// The frame is built here but neither shown nor registered with the error manager; that is left to
// open().
Main::Main(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(kProcedure);
    setWindowIcon(QIcon(QStringLiteral(":/images/app.png")));
    HelpKey::install();
    HelpKey::setContext(this, QStringLiteral("~Main"));
    resize(960, 680);

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setBackground(QBrush(QPixmap(QStringLiteral(":/images/TbxHumWPx.JPG"))));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);

    // The menus come first because the toolbar looks its actions up in m_actions, which buildMenus
    // fills. Built the other way round, the lookups would give null and addToolButton would make
    // Exit buttons of them all.
    buildMenus();
    buildToolBar();
    buildStatusBar();
    // Sets the items for the windows registered so far; the connection below keeps them right when
    // one is added or removed later.
    updateWindowItems();
    connect(&WindowRegistry::instance(), &WindowRegistry::changed, this, &Main::updateWindowItems);

    // The timer is only prepared here. It starts in open(), so tick() does not run for a frame
    // that was never opened.
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &Main::tick);
}

Main::~Main()
{
    // Takes the frame off as caption receiver before it is gone, which also covers a frame
    // destroyed without having been closed.
    setCaptionReceiver(nullptr);
    // Unregisters only what open() registered and closeEvent() has not already undone, so the
    // error manager sees one unregistration for the registration.
    if (m_opened && !m_closing)
        errors().unregisterProcedure(kProcedure);
}

// ---- menus and toolbar -------------------------------------------------------------------------

QAction* Main::addItem(QMenu* menu, const QString& text, const QString& tip, std::function<void()> handler)
{
    // Makes a menu item that runs its handler and then menuChoice(), so a choice made here also
    // dismisses the splash. The handler is copied into the connection and may be empty, in which
    // case only the splash is affected.
    QAction* a = menu->addAction(text);
    if (!tip.isEmpty())
        a->setStatusTip(tip);
    connect(a, &QAction::triggered, this, [this, handler] {
        if (handler)
            handler();
        menuChoice();
    });
    return a;
}

QAction* Main::addWindowItem(QMenu* menu, const QString& text, const QString& procedure, Mode mode)
{
    // Makes an item that starts a registered window and files it both ways: name to action for the
    // toolbar and the start-up windows, action to name for updateWindowItems(). The object name is
    // "start" plus the procedure, for example "startBrowseBrands". One item per procedure is
    // expected, since a second would take the first one's place in m_actions.
    QAction* a = addItem(menu, text, QString(), [this, procedure, mode] { startWindow(procedure, mode); });
    a->setObjectName(QStringLiteral("start") + procedure);
    m_actions.insert(procedure, a);
    m_windowItems.insert(a, procedure);
    return a;
}

void Main::buildMenus()
{
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    QMenu* maintenance = file->addMenu(QStringLiteral("Maintenance"));
    maintenance->menuAction()->setStatusTip(QStringLiteral("USE WITH CAUTION"));
    addWindowItem(maintenance, QStringLiteral("Brands"), QStringLiteral("BrowseBrands"), Mode::Module);
    addWindowItem(maintenance, QStringLiteral("Brand Names"), QStringLiteral("BrowseBrandNames"), Mode::Module);
    addWindowItem(maintenance, QStringLiteral("Countries"), QStringLiteral("BrowseCountries"), Mode::Module);
    addWindowItem(maintenance, QStringLiteral("Shape"), QStringLiteral("BrowseShape"), Mode::Module);
    addWindowItem(maintenance, QStringLiteral("Wrappers"), QStringLiteral("BrowseWrappers"), Mode::Module);
    file->addSeparator();
    addItem(file, QStringLiteral("&Print Setup ..."), QStringLiteral("Setup printer"), [this] {
        printSetup();
    })->setObjectName(QStringLiteral("printSetup"));
    file->addSeparator();
    // The folder password, its backups and their restore work on the folder's files; with the records
    // on a database server those files are not the data, and the items only say who does it there.
    const bool onServer = ServerSettings::existsIn(db().folder());
    // Picks the handler once, while the menu is built: the real one for a folder of files, or a
    // notice with the item's own text for a server. The item stays enabled in both cases, so the
    // user gets an explanation instead of a grey entry.
    const auto fileOnly = [onServer](const QString& title, const QString& serverText,
                                     std::function<void()> handler) -> std::function<void()> {
        if (!onServer)
            return handler;
        return [title, serverText] { errors().show(Level::Notify, title, serverText); };
    };
    const QString serverTip = QStringLiteral("Done on the database server by its administrator");
    addItem(file, QStringLiteral("Change Pass&word..."),
            onServer ? serverTip : QStringLiteral("Put the data files under a password of your own"),
            fileOnly(QStringLiteral("Change Password"),
                     QStringLiteral("This data folder is kept on a database server: its passwords are changed on "
                                    "the database server by its administrator. Nothing was changed."),
                     [this] { runChangePassword(); }))
        ->setObjectName(QStringLiteral("changePassword"));
    addItem(file, QStringLiteral("&Backup..."),
            onServer ? serverTip : QStringLiteral("Take a backup of the data files"),
            fileOnly(QStringLiteral("Backup"),
                     QStringLiteral("This data folder is kept on a database server: its backups are taken on the "
                                    "database server by its administrator. Nothing was copied."),
                     [this] { runBackup(); }))
        ->setObjectName(QStringLiteral("backup"));
    addItem(file, QStringLiteral("&Restore..."),
            onServer ? serverTip : QStringLiteral("Put a backup in place of the data files"),
            fileOnly(QStringLiteral("Restore"),
                     QStringLiteral("This data folder is kept on a database server: a backup is put back on the "
                                    "database server by its administrator. Nothing was replaced."),
                     [this] { runRestore(); }))
        ->setObjectName(QStringLiteral("restore"));
    file->addSeparator();
    // close() goes through closeEvent(), so an open window can still refuse and keep the program
    // running.
    addItem(file, QStringLiteral("E&xit"), QString(), [this] { close(); })->setObjectName(QStringLiteral("exit"));

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    addItem(edit, QStringLiteral("C&ut"), QString(), [this] {
        editCommand("cut", QKeySequence::Cut);
    })->setObjectName(QStringLiteral("cut"));
    addItem(edit, QStringLiteral("&Copy"), QStringLiteral("Copy item to Windows Clipboard"), [this] {
        editCommand("copy", QKeySequence::Copy);
    })->setObjectName(QStringLiteral("copy"));
    addItem(edit, QStringLiteral("&Paste"), QStringLiteral("Paste contents of Windows Clipboard"), [this] {
        editCommand("paste", QKeySequence::Paste);
    })->setObjectName(QStringLiteral("paste"));
    edit->addSeparator();
    QAction* prefs = addItem(edit, QStringLiteral("Preferences"), QString(), [this] { runOptions(); });
    prefs->setObjectName(QStringLiteral("startEditOptions"));
    // Entered in m_actions only, not in m_windowItems: this window is created directly by
    // runOptions() and not by the registry, so updateWindowItems() must not disable its item. The
    // About item is handled the same way.
    m_actions.insert(QStringLiteral("EditOptions"), prefs);

    QMenu* modules = bar->addMenu(QStringLiteral("&Modules"));
    addWindowItem(modules, QStringLiteral("Dossier"), QStringLiteral("BrowseCigars"), Mode::Module);
    addWindowItem(modules, QStringLiteral("Humidors"), QStringLiteral("BrowseHumidor"), Mode::Module);
    addWindowItem(modules, QStringLiteral("Cigar Contact List"), QStringLiteral("BrowseLocations"), Mode::Module);
    addWindowItem(modules, QStringLiteral("Purchase Tracking"), QStringLiteral("BrowsePurchase"), Mode::Module);
    addWindowItem(modules, QStringLiteral("Contact / Purchase Tree Viewer"), QStringLiteral("ContactTree"),
                  Mode::Module);
    addWindowItem(modules, QStringLiteral("Statistics"), QStringLiteral("CollectionStatistics"), Mode::Module);

    QMenu* reports = bar->addMenu(QStringLiteral("Reports"));
    addWindowItem(reports, QStringLiteral("Dossier Summary"), QStringLiteral("PrintDossierSummary"), Mode::Modal);
    addWindowItem(reports, QStringLiteral("Humidor List"), QStringLiteral("PrintHumidorList"), Mode::Modal);
    addWindowItem(reports, QStringLiteral("Cigar Contacts List"), QStringLiteral("PrintContacts"), Mode::Modal);
    addWindowItem(reports, QStringLiteral("Purchase Tracking Report"), QStringLiteral("PurchaseTrackingRpt"),
                  Mode::Module);
    reports->addSeparator();
    addWindowItem(reports, QStringLiteral("Tasting Sheets"), QStringLiteral("PrintTastingSheets"), Mode::Module);

    m_windowMenu = bar->addMenu(QStringLiteral("&Window"));
    m_windowMenu->setObjectName(QStringLiteral("windowMenu"));
    // The separator is added before the arranging commands, and fillWindowMenu() inserts the open
    // windows in front of it. The list therefore stands at the top of the menu, and the separator
    // is hidden while there is nothing to separate.
    m_windowListSeparator = m_windowMenu->addSeparator();
    m_windowListSeparator->setVisible(false);
    addItem(m_windowMenu, QStringLiteral("&Cascade"), QStringLiteral("Stack all open windows"), [this] {
        m_mdi->cascadeSubWindows();
    })->setObjectName(QStringLiteral("cascade"));
    addItem(m_windowMenu, QStringLiteral("Tile &Horizontal"), QStringLiteral("Make all open windows visible"), [this] {
        WindowArranger::tileHorizontal(m_mdi);
    })->setObjectName(QStringLiteral("tileHorizontal"));
    addItem(m_windowMenu, QStringLiteral("Tile &Vertical"), QStringLiteral("Make all open windows visible"), [this] {
        WindowArranger::tileVertical(m_mdi);
    })->setObjectName(QStringLiteral("tileVertical"));
    addItem(m_windowMenu, QStringLiteral("&Arrange Icons"), QStringLiteral("Align all window icons"), [this] {
        WindowArranger::arrangeIcons(m_mdi);
    })->setObjectName(QStringLiteral("arrangeIcons"));
    // The window list is rebuilt whenever the menu is about to open, so titles, numbers and the
    // check mark need no upkeep in between.
    connect(m_windowMenu, &QMenu::aboutToShow, this, &Main::fillWindowMenu);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    addItem(help, QStringLiteral("&Contents"), QStringLiteral("View the contents of the help file"), [] {
        HelpWindow::instance()->showContents();
    })->setObjectName(QStringLiteral("helpContents"));
    addItem(help, QStringLiteral("&Search for Help On..."), QStringLiteral("Search for help on a subject"), [] {
        HelpWindow::instance()->showSearch();
    })->setObjectName(QStringLiteral("helpSearch"));
    addItem(help, QStringLiteral("&How to Use Help"), QStringLiteral("How to use Windows Help"), [] {
        HelpWindow::instance()->showHowTo();
    })->setObjectName(QStringLiteral("helpHowTo"));
    QAction* about = addItem(help, QStringLiteral("&About..."), QString(), [this] { runAbout(); });
    about->setObjectName(QStringLiteral("startTBXAbout"));
    m_actions.insert(QStringLiteral("TBXAbout"), about);
}

// Adds a button that mirrors a menu item, taking its tip and enabled state from it. A null item
// makes the Exit button instead. The toolbar is found by its object name, so it must exist and be
// named before the first call.
void Main::addToolButton(const QString& picture, const QString& name, QAction* item)
{
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setIcon(QIcon(QStringLiteral(":/images/") + picture));
    b->setIconSize(QSize(48, 48));
    b->setFixedSize(56, 56);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (item) {
        b->setToolTip(item->text().remove(QLatin1Char('&')));
        b->setEnabled(item->isEnabled());
        // Follows the item when updateWindowItems() enables or disables it. With the button as
        // context, the connection ends when the button is destroyed.
        connect(item, &QAction::changed, b, [b, item] { b->setEnabled(item->isEnabled()); });
        // The button acts as its menu item: the item's own handling runs on the next loop turn.
        connect(b, &QToolButton::clicked, this, [this, item] { postTrigger(item); });
    } else {
        b->setToolTip(QStringLiteral("Exit"));
        connect(b, &QToolButton::clicked, this, [this] {
            menuChoice();
            // The close is queued so that the button's click handling has returned before the
            // frame starts to close; the splash goes at once.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        });
    }
    findChild<QToolBar*>(QStringLiteral("toolbar"))->addWidget(b);
    m_buttons.append(b);
}

void Main::buildToolBar()
{
    auto* bar = new QToolBar(QStringLiteral("Toolbar"), this);
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->setIconSize(QSize(48, 48));
    bar->setStyleSheet(QStringLiteral("QToolBar#toolbar { background-image: url(:/images/woodback.gif);"
                                      " border: none; spacing: 4px; padding: 2px; }"));
    addToolBar(Qt::TopToolBarArea, bar);
    addToolButton(QStringLiteral("DossierButton.gif"), QStringLiteral("dossierButton"),
                  m_actions.value(QStringLiteral("BrowseCigars")));
    addToolButton(QStringLiteral("Humidorsbutton.gif"), QStringLiteral("humidorsButton"),
                  m_actions.value(QStringLiteral("BrowseHumidor")));
    addToolButton(QStringLiteral("PurchasesButton.gif"), QStringLiteral("purchasesButton"),
                  m_actions.value(QStringLiteral("BrowsePurchase")));
    addToolButton(QStringLiteral("ContactsButton.gif"), QStringLiteral("contactsButton"),
                  m_actions.value(QStringLiteral("BrowseLocations")));
    addToolButton(QStringLiteral("ExitButton.Gif"), QStringLiteral("exitButton"), nullptr);
}

QToolButton* Main::toolButton(int index) const
{
    // Buttons count from 0 in the order they were added, so 0 is the Dossier button and 4 is Exit.
    // An index out of range gives nullptr.
    return m_buttons.value(index);
}

void Main::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("frameStatus"));
    // Makes one permanent label, which a temporary status message does not cover. The width is a
    // minimum, so a longer text can still widen the zone.
    auto zone = [bar](const char* name, int width) {
        auto* l = new QLabel(bar);
        l->setObjectName(QLatin1String(name));
        l->setMinimumWidth(width);
        l->setAlignment(Qt::AlignCenter);
        bar->addPermanentWidget(l);
        return l;
    };
    m_zone2 = zone("statusZone2", 60);
    // Measured on a long weekday and month name, so the zone does not change width from one day to
    // the next; the 16 pixels are room around the text.
    m_zone3 = zone("statusZone3",
                   bar->fontMetrics().horizontalAdvance(QStringLiteral("Wednesday, September 30, 2026")) + 16);
    m_zone4 = zone("statusZone4", bar->fontMetrics().horizontalAdvance(QStringLiteral("12:59 PM")) + 16);
}

QString Main::statusZone(int zone) const
{
    // Zone 1 is the status bar's own message, where the menu items' tips appear; 2 to 4 are the
    // labels made in buildStatusBar(). Other numbers give an empty text.
    switch (zone) {
    case 1:
        return statusBar()->currentMessage();
    case 2:
        return m_zone2->text();
    case 3:
        return m_zone3->text();
    case 4:
        return m_zone4->text();
    default:
        return {};
    }
}

void Main::updateWindowItems()
{
    // Only the actions are set here. The toolbar buttons follow through each action's changed
    // signal.
    for (auto it = m_windowItems.cbegin(); it != m_windowItems.cend(); ++it)
        it.key()->setEnabled(WindowRegistry::has(it.value()));
}

void Main::fillWindowMenu()
{
    // Drops the entries of the previous opening before making new ones. They are deleted later,
    // from the event loop, and the list is cleared so that no stale pointer is left in it.
    for (QAction* a : m_windowListActions)
        m_windowMenu->removeAction(a), a->deleteLater();
    m_windowListActions.clear();
    const QList<QMdiSubWindow*> list = m_mdi->subWindowList(QMdiArea::CreationOrder);
    int n = 0;
    for (QMdiSubWindow* w : list) {
        // A report run as a module window keeps a hidden frame while its preview is up.
        if (w->isHidden())
            continue;
        // Counted after the hidden frames are skipped, so the numbers shown have no gaps.
        ++n;
        const QString title = w->windowTitle();
        // The first nine windows get their digit as the access key, such as "&1 " before the
        // title. From the tenth on the number is plain, because a single key cannot stand for
        // "10".
        QAction* a = new QAction((n < 10 ? QStringLiteral("&%1 ").arg(n) : QStringLiteral("%1 ").arg(n)) + title,
                                 m_windowMenu);
        a->setCheckable(true);
        a->setChecked(w == m_mdi->activeSubWindow());
        // The window may be destroyed between the filling of the menu and the choice; the guarded
        // pointer then reads as null and the choice does nothing.
        QPointer<QMdiSubWindow> target(w);
        connect(a, &QAction::triggered, this, [this, target] {
            if (!target)
                return;
            // A minimized window is brought back to its normal size first, as activating it alone
            // would leave it an icon.
            if (target->isMinimized())
                target->showNormal();
            m_mdi->setActiveSubWindow(target);
            menuChoice();
        });
        m_windowMenu->insertAction(m_windowListSeparator, a);
        m_windowListActions.append(a);
    }
    m_windowListSeparator->setVisible(n > 0);
}

// ---- starting windows --------------------------------------------------------------------------

ProcedureWindow* Main::startWindow(const QString& procedure, Mode mode)
{
    // Creates the window by name and opens it as an MDI child or modal over the frame. An
    // unregistered name gives nullptr and nothing opens.
    ProcedureWindow* w = WindowRegistry::create(procedure);
    if (!w)
        return nullptr;
    // The window may be deleted while it opens. The guard then turns null, so the caller gets
    // nullptr instead of a dangling pointer.
    QPointer<ProcedureWindow> guard(w);
    if (mode == Mode::Module)
        w->openInArea(m_mdi, NoRequest);
    else
        w->openTopLevel(this, Qt::ApplicationModal, NoRequest);
    return guard;
}

void Main::runOptions()
{
    auto* options = new EditOptions;
    options->openTopLevel(this, Qt::ApplicationModal, ChangeRecord);
}

void Main::runChangePassword()
{
    auto* w = new ChangePassword;
    w->openTopLevel(this, Qt::ApplicationModal, ChangeRecord);
}

void Main::runBackup()
{
    auto* w = new BackupData;
    w->openTopLevel(this, Qt::ApplicationModal, NoRequest);
}

void Main::runRestore()
{
    auto* w = new RestoreData;
    // Queued, so restoreFrom() runs on a later turn of the event loop and not inside the signal of
    // the window that asked for it.
    connect(w, &RestoreData::chosen, this, &Main::restoreFrom, Qt::QueuedConnection);
    w->openTopLevel(this, Qt::ApplicationModal, NoRequest);
}

void Main::restoreFrom(const QString& backupPath)
{
    // The module windows close while their files are replaced and open again on the restored data.
    QStringList reopen;
    // The names are collected before anything closes, since the windows cannot be asked
    // afterwards. Sub-windows that do not hold a ProcedureWindow are closed but not reopened.
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (auto* w = qobject_cast<ProcedureWindow*>(sub->widget()))
            reopen << w->procedure();
    m_mdi->closeAllSubWindows();
    // A closed sub-window can stay in the list until it is deleted, so being visible, not being
    // listed, is the sign that one refused to close. The restore is then given up before a file is
    // touched.
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        if (sub->isVisible()) {
            errors().show(Level::Notify, QStringLiteral("Restore"),
                          QStringLiteral("Close the open forms first; nothing was replaced."));
            return;
        }
    }
    QString kept, error;
    const bool ok = RestoreData::restore(backupPath, &kept, &error);
    // The windows open again whether or not the restore succeeded, and before the message is
    // shown. They go through startWindow() as module windows, in the order they were collected.
    for (const QString& procedure : std::as_const(reopen))
        startWindow(procedure, Mode::Module);
    if (ok)
        errors().show(Level::Notify, QStringLiteral("Restore"),
                      QStringLiteral("The backup is in place. The files it replaced are kept in %1.")
                          .arg(QDir::toNativeSeparators(kept)));
    else
        errors().show(Level::Notify, QStringLiteral("Restore"), error);
}

void Main::runAbout()
{
    auto* about = new TBXAbout(1);
    about->openTopLevel(this, Qt::ApplicationModal, NoRequest);
}

void Main::postTrigger(QAction* item)
{
    // Triggers the item on the next loop turn, as a menu choice would. A null item, or one deleted
    // meanwhile, is ignored, and a disabled action does not respond to trigger(), so a button or
    // start-up flag cannot start a window whose menu item is off.
    QPointer<QAction> guard(item);
    QMetaObject::invokeMethod(
        this,
        [guard] {
            if (guard)
                guard->trigger();
        },
        Qt::QueuedConnection);
}

void Main::menuChoice()
{
    closeSplash();
}

void Main::printSetup()
{
    // The dialog works directly on the printer the reports share, so it is not offered while one
    // of them is printing.
    if (SharedPrinter::isBusy()) {
        errors().show(Level::Notify, QStringLiteral("Print Setup"),
                      QStringLiteral("A report is printing; its printer can be set up when it has finished."));
        return;
    }
    // The printer every report prints on.
    auto* dialog = new QPageSetupDialog(&SharedPrinter::printer(), this);
    dialog->setObjectName(QStringLiteral("pageSetupDialog"));
    // The choice is handed on only when the dialog is accepted. open() returns at once, so the
    // dialog lives on the heap and deletes itself on closing.
    connect(dialog, &QDialog::accepted, this, [dialog] { SharedPrinter::takeChoice(*dialog, *dialog->printer()); });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void Main::editCommand(const char* slot, int standardKey)
{
    // Sends an edit command to whichever control has the focus, by its slot if it has one and by
    // keystroke otherwise. For "copy" the lookup is for a method "copy()"; without focus nothing
    // happens.
    QWidget* w = QApplication::focusWidget();
    if (!w)
        return;
    const QByteArray signature = QByteArray(slot) + "()";
    if (w->metaObject()->indexOfMethod(signature.constData()) >= 0) {
        QMetaObject::invokeMethod(w, slot);
        return;
    }
    // Controls without the slot (spin boxes, editable combo boxes) answer to the standard key.
    const QKeySequence seq(static_cast<QKeySequence::StandardKey>(standardKey));
    // A platform may have no key bound to the command, and seq[0] below needs at least one.
    if (seq.isEmpty())
        return;
    const QKeyCombination combo = seq[0];
    QKeyEvent press(QEvent::KeyPress, combo.key(), combo.keyboardModifiers());
    QKeyEvent release(QEvent::KeyRelease, combo.key(), combo.keyboardModifiers());
    // sendEvent() delivers before it returns and does not take ownership, so events on the stack
    // will do; posted events would have to be on the heap.
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

// ---- opening, the timer, closing ---------------------------------------------------------------

void Main::open()
{
    errors().registerProcedure(kProcedure);
    // The first start takes most of the screen, centred; a saved placement replaces it.
    if (QScreen* s = screen()) {
        // Nine tenths of the available area: for 1920 by 1040 at the origin the frame is 1728 by
        // 936. The centre is (959, 519), so the top left corner goes to (95, 51).
        const QRect room = s->availableGeometry();
        const QSize size(room.width() * 9 / 10, room.height() * 9 / 10);
        resize(size);
        move(room.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    WindowPlacement::restore(this, kProcedure, true);
    refreshStatus();
    setWindowTitle(GLO.AppTitle);
    setCaptionReceiver(this);
    // Tells the destructor that there is a registration to undo if the frame goes without
    // closeEvent() having completed.
    m_opened = true;
    show();
    m_timer->start();
    // Comes last, so the splash opens over a frame already on the screen. It is not modal, and the
    // menus stay usable under it.
    startSplash();
}

void Main::startSplash()
{
    auto* splash = new TBXSplash;
    m_splash = splash;
    splash->openTopLevel(this, Qt::NonModal, NoRequest);
}

void Main::closeSplash()
{
    // Called on every menu choice through menuChoice(); once the pointer is cleared below, further
    // calls do nothing.
    if (!m_splash)
        return;
    m_splash->requestClose();
    m_splash = nullptr;
}

QString Main::dateText(const QDate& date)
{
    if (!date.isValid())
        return {};
    // QDate counts Monday as 1 and Sunday as 7, so the remainder by 7 moves Sunday to index 0,
    // where the table begins. September 30, 2026 has day 3 and month 9, giving kWeekdays[3] and
    // kMonths[8]: "Wednesday, September 30, 2026". The year is padded with zeros to four digits.
    const QString weekday = QString::fromLatin1(kWeekdays[date.dayOfWeek() % 7]).trimmed();
    return weekday + QStringLiteral(", ") + QString::fromLatin1(kMonths[date.month() - 1]) +
           QStringLiteral(" %1, %2").arg(date.day()).arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString Main::timeText(const QTime& time)
{
    // Built on the first call and kept, as the clock text is formatted again at nearly every tick.
    static const Picture t3(QStringLiteral("T3"));
    return t3.format(timeNumber(time));
}

void Main::refreshStatus()
{
    // The clock is read once for both texts, so around midnight the date and the time cannot come
    // from different days.
    const QDateTime now = Clock::now();
    m_zone3->setText(dateText(now.date()));
    m_zone4->setText(timeText(now.time()));
}

void Main::tick()
{
    if (GLO.SplashClosed) {
        // Cleared before the windows are queued, so the start-up set is started once for one
        // closing of the splash. This tick skips the clock, which catches up a second later.
        GLO.SplashClosed = false;
        // The start-up windows, each as if its toolbar button had been pressed, in this order.
        const std::pair<quint8, const char*> startUp[] = {
            {GLO.OpenCigarWindowAtStartup, "BrowseCigars"},
            {GLO.OpenHumidorWindowAtStartup, "BrowseHumidor"},
            {GLO.OpenPurchaseWindowAtStartup, "BrowsePurchase"},
            {GLO.OpenContactsWindowAtStartup, "BrowseLocations"},
        };
        // Queued calls run in the order they were posted, so the windows open in the order of the
        // table. A window whose flag is zero is passed over.
        for (const auto& [flag, procedure] : startUp)
            if (flag)
                postTrigger(m_actions.value(QLatin1String(procedure)));
        return;
    }
    update();
    refreshStatus();
}

bool Main::event(QEvent* e)
{
    if (e->type() == CaptionEvent) {
        // The title is read from the globals when the event arrives, not carried in it, so several
        // events in a row all end on the latest title.
        setWindowTitle(GLO.AppTitle);
        update();
        return true;
    }
    return QMainWindow::event(e);
}

void Main::closeEvent(QCloseEvent* e)
{
    // The splash is closed first and its answer is not consulted: it cannot keep the frame open.
    if (m_splash) {
        m_splash->closeWindow();
        m_splash = nullptr;
    }
    // Windows run over the frame (options, about, reports) go first, then the MDI children.
    for (ProcedureWindow* w : findChildren<ProcedureWindow*>(Qt::FindDirectChildrenOnly)) {
        // Only direct children that are windows of their own and open are asked here; MDI children
        // sit deeper, under the area. One refusal keeps the frame open, with the timer still
        // running and the registration in place.
        if (w->isWindow() && w->isOpen() && !w->closeWindow()) {
            e->ignore();
            return;
        }
    }
    m_mdi->closeAllSubWindows();
    for (QMdiSubWindow* w : m_mdi->subWindowList()) {
        if (w->isVisible()) { // one refused to close
            e->ignore();
            return;
        }
    }
    // From here on nothing can refuse. The flag keeps the destructor from unregistering a second
    // time, and the timer stops so that no tick can start windows in a closing frame.
    m_closing = true;
    m_timer->stop();
    WindowPlacement::save(this, kProcedure, true);
    errors().unregisterProcedure(kProcedure);
    setCaptionReceiver(nullptr);
    e->accept();
    // Emitted last, when the placement is saved and the registration undone. runProgram() connects
    // it to the application's quit through the queue, so the event loop ends only after this
    // handler has returned.
    emit closed();
}

} // namespace tbx
