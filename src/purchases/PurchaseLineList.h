#pragma once
#include "dictionary/CigarLookup.h"

#include <QWidget>

class QVBoxLayout;

namespace tbx {

class BrowseModel;
class BrowseView;
class EditInPlace;
struct Record;

// The detail lines of one purchase, edited in place: the cigar's brand and name, the quantities of
// singles and boxes and the prices paid for one single and one box. Used by the purchase form (one
// line per row; an arrow stores and ends the editing) and by the purchase browse (an arrow stores and
// goes on in the same column on the next line).
//
// Tab and Shift+Tab move between the four entries, Tab past "Box" stores and ends, Enter stores,
// Esc abandons, leaving the list for another control stores. The entries take every value their
// field holds (any 32-bit quantity, prices to the cent); an entry that cannot be read, or a number
// out of its field's range, is refused with a message and the row stays open with what was typed.
//
// The list re-reads itself when the purchase change notice says that purchase data changed (and
// after its own stores and deletes); a notice during an edit is taken when the edit ends.
class PurchaseLineList : public QWidget
{
    Q_OBJECT
public:
    enum Layout { FormLayout, BrowseLayout };
    enum Column {
        ColBrand,
        ColName,
        ColSingles,
        ColBoxes,
        ColPriceSingle,
        ColPriceBox,
        ColBlank,
        // The browse's upper headers over its second line: sections with nothing on their first line.
        ColQuantityGroup,
        ColPriceGroup,
        ColumnCount
    };

    PurchaseLineList(Layout layout, QWidget* parent = nullptr);
    ~PurchaseLineList() override;

    Layout layout() const { return m_layout; }
    BrowseModel* model() const { return m_model; }
    BrowseView* list() const { return m_list; }
    EditInPlace* edit() const { return m_edit; }

    // Lists the lines of that purchase; none without a purchase.
    void showPurchase(qint32 upi);
    void showNone();
    bool hasPurchase() const { return m_hasPurchase; }
    qint32 purchase() const { return m_upi; }
    bool isEmpty() const;
    // Reads the lines again (keeping the highlighted one where it still exists).
    void reread();

    // The requests on the highlighted line; false when nothing was done.
    bool changeLine(int column = -1);
    bool deleteLine();
    // Ends an open edit as leaving the list does (stores it); false when the store was refused.
    bool finish();

    // The brand and name of a shown row's cigar (blank for a line whose cigar is gone).
    QString brandAt(int row) const;
    QString nameAt(int row) const;

signals:
    // The Insert key or the list's "&Insert": the owner runs the cigar selection.
    void insertRequested();
    // Lines were read, stored or deleted: the owner's buttons follow.
    void linesChanged();

private:
    void build();
    void onNotice(int count);
    bool storeLine(Record& r);
    void showContextMenu(const QPoint& pos);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void addGroup(int first, int last, const QString& text);

    Layout m_layout;
    BrowseModel* m_model = nullptr;
    BrowseView* m_list = nullptr;
    EditInPlace* m_edit = nullptr;
    QVBoxLayout* m_box = nullptr;
    QWidget* m_groupStrip = nullptr;
    QList<QWidget*> m_groups;
    CigarLookup m_cigars;
    bool m_hasPurchase = false;
    qint32 m_upi = 0;
    int m_seenCount = 0;
    bool m_rereadAfterEdit = false;
};

} // namespace tbx
