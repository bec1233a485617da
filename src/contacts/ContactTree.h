#pragma once
#include "runtime/ProcedureWindow.h"

class QLabel;
class QPushButton;

namespace tbx {

class ContactTreeList;
class ContactTreeModel;

// "Contact / Purchase Tree View": every location, under each its purchases newest first, under each
// purchase the cigars bought with their quantities and prices. It only reads. Whenever the window
// gains the focus it builds the tree again from the files, reopening what was open and keeping the
// highlighted row, so it shows what other windows and stations changed meanwhile.
class ContactTree : public ProcedureWindow
{
    Q_OBJECT
public:
    static constexpr int DesignWidth = 414; // dialog units
    static constexpr int DesignHeight = 217;
    static const QString& hintText();

    ContactTree();
    ~ContactTree() override;

    ContactTreeModel* model() const { return m_model; }
    ContactTreeList* tree() const { return m_tree; }
    QLabel* hint() const { return m_hint; }
    QPushButton* exitButton() const { return m_exit; }
    QPushButton* expandAllButton() const { return m_expandAll; }
    QPushButton* contractAllButton() const { return m_contractAll; }
    // How many times the tree was built again on gaining the focus.
    int refreshCount() const { return m_refreshes; }

    void expandAll();
    void contractAll();
    // The rebuild the window does when it gains the focus.
    void refresh();
    // Expands or contracts one row, as its expand box and Ctrl+Right or Ctrl+Left do.
    void expandRow(int row);
    void contractRow(int row);

protected:
    bool init() override;
    void kill() override;

private:
    void buildControls();
    // Builds the list with `build`, then highlights the row of the same record as before (or the
    // same place when it has gone) and keeps the scrolling.
    template<class Build> void rebuildKeeping(Build build);
    void onFocusChanged(QWidget* old, QWidget* now);
    void showContextMenu(const QPoint& pos);
    void noteReadError();

    ContactTreeModel* m_model = nullptr;
    ContactTreeList* m_tree = nullptr;
    QLabel* m_hygro = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_exit = nullptr;
    QPushButton* m_expandAll = nullptr;
    QPushButton* m_contractAll = nullptr;
    bool m_tablesOpen = false;
    bool m_busy = false;
    // After a read error, the focus coming back from its message builds nothing: the same error
    // would only be shown again.
    bool m_quietFocus = false;
    int m_refreshes = 0;
};

} // namespace tbx
