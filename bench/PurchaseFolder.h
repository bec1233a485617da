#pragma once
// A kept data folder of shops with their purchases and purchase lines, for the benches of the
// joined reports.
#include "BenchData.h"

#include "dictionary/Dates.h"

#include <cstdio>

namespace tbx::bench {

inline constexpr int kPurchasesPerLocation = 10;
inline constexpr int kLinesPerPurchase = 10;
inline constexpr int kPurchaseCigars = 1000;

// Points the data layer at a folder of `locations` shops with their purchases and lines, made the
// first time (the cigar numbers the lines name are the folder's 1,000 sample cigars).
inline void usePurchaseFolder(int locations)
{
    using namespace tbx;
    KeptFolder kept(QStringLiteral("tabacora-bench-purchases-%1").arg(locations));
    if (kept.ready())
        return;
    std::fprintf(stderr, "writing %d locations with %d purchase lines into %s ...\n", locations,
                 locations * kPurchasesPerLocation * kLinesPerPurchase, qPrintable(kept.path()));
    FileManager& cigars = fileOf<Cigar>();
    FileManager& shops = fileOf<Location>();
    FileManager& headers = fileOf<PurchaseHeader>();
    FileManager& lines = fileOf<PurchaseLine>();
    for (FileManager* f : {&cigars, &shops, &headers, &lines})
        f->open();
    db().begin({&Cigar::tableDef(), &Location::tableDef(), &PurchaseHeader::tableDef(), &PurchaseLine::tableDef()});
    for (int i = 0; i < kPurchaseCigars; ++i) {
        Cigar c = sampleCigar(i);
        cigars.tryInsert(c);
    }
    for (int l = 0; l < locations; ++l) {
        Location loc;
        loc.CODE = QStringLiteral("L%1").arg(l, 4, 10, QChar(u'0'));
        loc.NAME = QStringLiteral("Tobacconist %1").arg(l);
        loc.CITY = QStringLiteral("Miami");
        loc.ST = QStringLiteral("FL");
        loc.INTERNET = QStringLiteral("www.shop%1.example").arg(l);
        shops.tryInsert(loc);
        for (int p = 0; p < kPurchasesPerLocation; ++p) {
            PurchaseHeader pur;
            pur.LOCATION = loc.CODE;
            pur.PURCHASDATE = dayNumber(QDate(2025, 1, 1).addDays((l * 7 + p * 3) % 365));
            headers.tryInsert(pur);
            for (int n = 0; n < kLinesPerPurchase; ++n) {
                PurchaseLine line;
                line.UPI = pur.UPI;
                line.LOCATION = loc.CODE;
                line.UCI = 1 + (l * 31 + p * 7 + n) % kPurchaseCigars;
                line.QTYSINGLES = n;
                line.QTYBOXES = p % 3;
                line.PRICESINGLE = 5 + n;
                line.PRICEBOX = p % 3 ? 120 + n : 0;
                lines.tryInsert(line);
            }
        }
    }
    db().commit();
    for (FileManager* f : {&lines, &headers, &shops, &cigars})
        f->close();
    kept.markReady();
}

} // namespace tbx::bench
