#pragma once
#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include "TBXSplash.h"

class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QToolButton;

namespace tbx {

class ProcedureWindow;

// The application frame: menus, toolbar and status bar around the MDI area in which the module
// windows open. It starts windows by name through the WindowRegistry; an item whose window is not
// registered is disabled until it is. It shows the splash when it opens and, one timer tick after
// the splash has closed, opens the windows the preferences ask for.
class Main : public QMainWindow
{
    Q_OBJECT

public:
    // How the frame runs a window: an independent MDI child, or modal over the frame.
    enum class Mode { Module, Modal };

    explicit Main(QWidget* parent = nullptr);
    ~Main() override;

    // Registers "Main", restores the placement, fills the status bar, shows the frame and the splash.
    void open();

    QMdiArea* mdiArea() const { return m_mdi; }
    // The menu item that starts a procedure ("BrowseCigars", "EditOptions", ...); nullptr if none.
    QAction* actionFor(const QString& procedure) const { return m_actions.value(procedure); }
    QToolButton* toolButton(int index) const; // 0 dossier, 1 humidors, 2 purchases, 3 contacts, 4 exit
    TBXSplash* splash() const { return m_splash; }
    // Status zones 1 to 4; zone 1 carries the tips (the status bar's message).
    QString statusZone(int zone) const;

    // Starts a registered window the way the frame does; nullptr when none is registered.
    ProcedureWindow* startWindow(const QString& procedure, Mode mode);

    // The timer's work, once a second: start-up windows after the splash, otherwise the status zones.
    void tick();

    // The weekday, ", " and the long date ("Friday, December 18, 2026"), and the time ("4:07 PM").
    static QString dateText(const QDate& date);
    static QString timeText(const QTime& time);

signals:
    void closed();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    QAction* addItem(QMenu* menu, const QString& text, const QString& tip, std::function<void()> handler);
    QAction* addWindowItem(QMenu* menu, const QString& text, const QString& procedure, Mode mode);
    void addToolButton(const QString& picture, const QString& name, QAction* item);
    void updateWindowItems();
    void fillWindowMenu();
    void menuChoice();
    void startSplash();
    void closeSplash();
    void refreshStatus();
    void editCommand(const char* slot, int standardKey);
    void printSetup();
    void runOptions();
    void runAbout();
    void runChangePassword();
    void runBackup();
    void runRestore();
    void restoreFrom(const QString& backupPath);
    void postTrigger(QAction* item);

    QMdiArea* m_mdi = nullptr;
    QTimer* m_timer = nullptr;
    QMenu* m_windowMenu = nullptr;
    QList<QAction*> m_windowListActions;
    QAction* m_windowListSeparator = nullptr;
    QHash<QString, QAction*> m_actions;
    QHash<QAction*, QString> m_windowItems;
    QList<QToolButton*> m_buttons;
    QLabel* m_zone2 = nullptr;
    QLabel* m_zone3 = nullptr;
    QLabel* m_zone4 = nullptr;
    QPointer<TBXSplash> m_splash;
    bool m_opened = false;
    bool m_closing = false;
};

} // namespace tbx
