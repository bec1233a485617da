/*
 * Adapts the cigar multi-select to a purchase by handing it a filled setup. The setup carries two
 * ways of adding: select adds the marked cigars one at a time, while batchTarget describes the
 * line for a batch insert whose outcome arrives in selected. Both ways send a change notice when
 * something was added and report the number through showAdded().
 */
#include "SelectCigarsForPurchase.h"
#include "PurchaseChangeNotice.h"
#include "PurchaseLines.h"

#include "dictionary/ErrorManager.h"
#include "dictionary/Picture.h"
#include "runtime/DialogUnits.h"

#include <QLabel>
#include <memory>

namespace tbx {

QString SelectCigarsForPurchase::caption(qint32 purchaseDate, const QString& location)
{
    static const Picture d2(QStringLiteral("D2"));
    return QStringLiteral("Cigars Purchased from ") + location.trimmed().toUpper() + QStringLiteral(" on ") +
           d2.format(purchaseDate);
}

// Static, because the constructor needs the setup for its base class before the window exists. The
// lambdas therefore copy purchase and location and find the window through their argument.
CigarMultSelectSetup SelectCigarsForPurchase::purchaseSetup(qint32 purchase, qint32 purchaseDate,
                                                            const QString& location)
{
    CigarMultSelectSetup s;
    s.procedure = QStringLiteral("SelectCigarsForPurchase");
    s.title = caption(purchaseDate, location);
    s.helpContext = QStringLiteral("CigarMultSelect");
    s.queryFile = QStringLiteral("QUERY6.TPS");
    s.buttonFont = QStringLiteral("Arial Narrow");
    s.tables = {&PurchaseHeader::tableDef(), &PurchaseLine::tableDef()};
    s.select = [purchase, location](const QList<qint32>& cigars, QWidget* window) {
        const PurchaseLines::Added result = PurchaseLines::addLines(purchase, location, cigars);
        if (result.added > 0)
            PurchaseChangeNotice::bump();
        if (auto* w = qobject_cast<SelectCigarsForPurchase*>(window))
            w->showAdded(result.added);
        return false; // stays open with its marks: the next press adds them again
    };
    // Many marked rows: one transaction off the window thread, numbered in the list's order after
    // the purchase's lines; all of them or, cancelled or refused, none.
    s.batchTarget = [purchase, location] {
        // Each call builds its own prototype line: purchase and shop are the same for the whole
        // batch, and valueField names the field that takes the cigar, UCI.
        const TableDef& t = PurchaseLine::tableDef();
        auto line = std::make_shared<PurchaseLine>();
        line->UPI = purchase;
        line->LOCATION = location.left(t.fields[t.fieldIndex(QStringLiteral("LOCATION"))].size);
        BatchInserter::Target target;
        target.table = &t;
        target.prototype = line;
        target.valueField = t.fieldIndex(QStringLiteral("UCI"));
        return target;
    };
    // A batch the user cancelled brings no error message, just the count of lines added.
    s.selected = [](const BatchInserter::Result& r, QWidget* window) {
        if (r.added > 0)
            PurchaseChangeNotice::bump();
        if (!r.ok && !r.cancelled)
            errors().show(Level::Notify, QStringLiteral("File Access Error!"),
                          QStringLiteral("Error Adding Purchase Details = ") + r.error);
        if (auto* w = qobject_cast<SelectCigarsForPurchase*>(window))
            w->showAdded(int(r.added));
        return false;
    };
    return s;
}

SelectCigarsForPurchase::SelectCigarsForPurchase(qint32 purchase, qint32 purchaseDate, const QString& location)
    : CigarMultSelect(purchaseSetup(purchase, purchaseDate, location)), m_purchase(purchase)
{
    m_confirmation = new QLabel(this);
    m_confirmation->setObjectName(QStringLiteral("confirmation"));
    m_confirmation->setGeometry(DialogUnits::of(this).toPixels(QRect(130, 35, 128, 11)));
    QFont bold = m_confirmation->font();
    bold.setBold(true);
    m_confirmation->setFont(bold);
}

// The label tells of the last press and m_total of all presses: adding 3 and then 1 leaves "1 line
// added to the purchase" and a total of 4.
void SelectCigarsForPurchase::showAdded(int added)
{
    m_total += added;
    m_confirmation->setText(added == 1 ? QStringLiteral("1 line added to the purchase")
                                       : QStringLiteral("%1 lines added to the purchase").arg(added));
}

} // namespace tbx
