#pragma once
#include "dossier/CigarMultSelect.h"

class QLabel;

namespace tbx {

// The cigar selection of a purchase: the cigar multi-select with its own names ("Cigars Purchased
// from CODE on mm/dd/yyyy", the INI section "SelectCigarsForPurchase", the saved queries of
// "QUERY6.TPS" shared with the humidor selection). Select adds one line per marked cigar to the
// purchase, in the order the list shows them, numbered after the purchase's lines; the window stays
// open with its marks, and says in a line of its own how many lines each press added.
//
//     runChild(new SelectCigarsForPurchase(PUR.UPI, PUR.PURCHASDATE, PUR.LOCATION), SelectRecord, ...);
class SelectCigarsForPurchase : public CigarMultSelect
{
    Q_OBJECT
public:
    SelectCigarsForPurchase(qint32 purchase, qint32 purchaseDate, const QString& location);

    static QString caption(qint32 purchaseDate, const QString& location);
    static CigarMultSelectSetup purchaseSetup(qint32 purchase, qint32 purchaseDate, const QString& location);

    qint32 purchase() const { return m_purchase; }
    // The confirmation of the last press of Select.
    QLabel* confirmation() const { return m_confirmation; }
    int linesAdded() const { return m_total; }

private:
    void showAdded(int added);

    qint32 m_purchase;
    QLabel* m_confirmation = nullptr;
    int m_total = 0;
};

} // namespace tbx
