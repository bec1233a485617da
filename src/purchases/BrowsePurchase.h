#pragma once
#include "dictionary/Records.h"
#include "runtime/ProcedureWindow.h"

#include <QRect>
#include <map>

class QLabel;
class QPushButton;
class QTabWidget;

namespace tbx {

class BrowseModel;
class BrowseView;
class LocationSelector;
class PurchaseLineList;

// "Cigar Purchase Tracking": the purchases made at one shop and the lines of the highlighted one.
// The shop is chosen in the location selector (a name no location has opens the location form with
// that name); the purchases of that shop are listed newest first; the lines are edited in place
// below. Purchases are inserted, changed and deleted through the purchase form.
//
// Both lists re-read when the purchase change notice says purchase data changed, which the form,
// the cigar selection and the in-place edits send; the purchase list also when another shop is
// chosen, the line list when another purchase is highlighted.
//
// At opening the first location in the selector's order is chosen, so the name shown and the
// purchases listed always belong to the same shop. The line list's Insert runs the cigar selection
// for the highlighted purchase (an empty line would have no cigar), and refuses a purchase without a
// date as the form's "Add to Purchase" does.
class BrowsePurchase : public ProcedureWindow
{
    Q_OBJECT
public:
    static constexpr int DesignWidth = 350; // dialog units
    static constexpr int DesignHeight = 214;

    BrowsePurchase();
    ~BrowsePurchase() override;

    LocationSelector* selector() const { return m_selector; }
    BrowseModel* purchaseModel() const { return m_purModel; }
    BrowseView* purchaseList() const { return m_purList; }
    PurchaseLineList* lines() const { return m_lines; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* changeButton() const { return m_change; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* selectButton() const { return m_select; }
    QPushButton* closeButton() const { return m_close; }
    QTabWidget* sheet() const { return m_sheet; }

    // The current location (its code limits the purchase list).
    const Location& currentLocation() const { return LOC; }
    // Chooses the location as the selector does; false when there is none with that code.
    bool chooseLocation(const QString& code);
    // The highlighted purchase; false when the list is empty.
    bool currentPurchase(PurchaseHeader* out) const;

    bool insertPurchase();
    bool changePurchase();
    bool deletePurchase();
    // The line list's Insert: the cigar selection for the highlighted purchase.
    bool selectCigars();

protected:
    bool init() override;
    void kill() override;
    bool okToClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void buildPurchaseList();
    void showPurchases(bool reread);
    void showLines();
    void updateButtons();
    void runForm(Request request);
    void onMissingName(const QString& name);
    void showContextMenu(const QPoint& pos);

    Location LOC;
    PurchaseHeader PUR;
    Location m_newLocation; // the location form's buffer while it is open
    bool m_tablesOpen = false;
    int m_seenCount = 0;
    QString m_listedCode;
    bool m_listedAny = false;

    QLabel* m_hygro = nullptr;
    QLabel* m_arrow = nullptr;
    QLabel* m_label = nullptr;
    LocationSelector* m_selector = nullptr;
    BrowseModel* m_purModel = nullptr;
    BrowseView* m_purList = nullptr;
    QPushButton* m_select = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_delete = nullptr;
    QTabWidget* m_sheet = nullptr;
    PurchaseLineList* m_lines = nullptr;
    QPushButton* m_lineInsert = nullptr;
    QPushButton* m_lineChange = nullptr;
    QPushButton* m_lineDelete = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_help = nullptr;

    enum class Follow { None, Width, Both, BottomRight };
    std::map<QWidget*, std::pair<QRect, Follow>> m_design;
    QSize m_designSize;
};

} // namespace tbx
