/*
 * Fills six tables with fixed records, so that tests can compare the program's sums with known
 * figures on whichever store the base class prepares. Set-up opens the tables empty of fixture
 * data, and a test then calls the add methods it needs. Cigars must go in first, because their
 * keys are collected in a shared list from which the humidor and purchase lines take theirs by
 * position. Tear-down closes the tables before the base class cleans up.
 */
#pragma once
// Forty cigars, three humidors and four purchases whose figures were worked out by hand:
//   origin     Nicaragua 0-15, Cuba 16-27, Honduras 28-35, Mexico 36-38, none 39
//   wrapper    by i % 4: Maduro (0, 3), Connecticut (1), Habano (2)
//   shape      Torpedo where i % 5 == 0, else Robusto
//   brand      Padron 0-19, then "Brand 00" ... "Brand 19" one cigar each
//   ranking    0: 100, other even below 20: 90, odd below 20: 80, 20-29: 50 + i, 30-38: 50, 39: 5 (1 to 100 only)
//   strength   0 where i % 3 == 0, else 5
//   prices     each 10 below 10, 0 from 10 to 19, 2.5 from 20; box 200 below 5, else 0
#include "DataFixture.h"
#include "StoreFixture.h"

#include "dictionary/Dates.h"
#include "dictionary/Records.h"
#include "runtime/IniManager.h"

#include <QDate>
#include <memory>

namespace tbx::test {

// On the file store (DataTest) or on either (StoreTest: a fresh server database for the server).
template<class Base> class StatisticsTestOn : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        // GoogleTest still calls TearDown after this early return, so TearDown has to cope with a
        // null ini and with tables that were not opened here.
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
        ini = std::make_unique<IniManager>(this->folder->file(QStringLiteral("Tabacora.Ini")));
        IniManager::setGlobal(ini.get());
        for (const TableDef* t : tables())
            DataManagers::file(t->id).open();
    }

    void TearDown() override
    {
        for (const TableDef* t : tables())
            DataManagers::file(t->id).close();
        // The global is cleared while the object still exists, so it is not left pointing at a
        // destroyed one.
        IniManager::setGlobal(nullptr);
        ini.reset();
        Base::TearDown();
    }

    // SetUp and TearDown both walk this list, so a table added here is opened and closed alike.
    static std::vector<const TableDef*> tables()
    {
        return {&Cigar::tableDef(),          &Humidor::tableDef(),      &HumidorLine::tableDef(),
                &PurchaseHeader::tableDef(), &PurchaseLine::tableDef(), &Location::tableDef()};
    }

    void addCigars()
    {
        const char* const wrappers[] = {"Maduro", "Connecticut", "Habano", "Maduro"};
        for (int i = 0; i < 40; ++i) {
            Cigar c;
            c.ORIGIN = QString::fromLatin1(i < 16   ? "Nicaragua"
                                           : i < 28 ? "Cuba"
                                           : i < 36 ? "Honduras"
                                           : i < 39 ? "Mexico"
                                                    : "");
            c.WRAPPERTYPE = QString::fromLatin1(wrappers[i % 4]);
            c.SIZE_SHAPE = QString::fromLatin1(i % 5 == 0 ? "Torpedo" : "Robusto");
            c.BRAND = i < 20 ? QStringLiteral("Padron")
                             : QStringLiteral("Brand %1").arg(i - 20, 2, 10, QLatin1Char('0'));
            c.NAME = QStringLiteral("Line %1").arg(i);
            // The tests pin this down: Cuba's cigars 16 to 19 give 90, 80, 90 and 80, and 20 to 27
            // give 70 to 77, which makes 928 over 12 cigars.
            c.RANKING = i == 0 ? 100 : i < 20 ? (i % 2 ? 80 : 90) : i < 30 ? 50 + i : i < 39 ? 50 : 5;
            c.GAUGESTRENGTH = i % 3 == 0 ? 0 : 5;
            c.GAUGE = 50;
            c.LENGTH = 6;
            c.PRICEEACH = i < 10 ? 10 : i < 20 ? 0 : 2.5;
            c.PRICEBOX = i < 5 ? 200 : 0;
            ASSERT_EQ(fileOf<Cigar>().insert(c), 0);
            // Read after the insert, as the loop sets no key itself. Pushing in loop order makes
            // position i the key of cigar i.
            uci.push_back(c.UCI);
        }
    }

    void addHumidors()
    {
        for (const char* reference : {"Cabinet", "Travel", "Empty"}) {
            Humidor h;
            h.REFERENCE = QString::fromLatin1(reference);
            ASSERT_EQ(fileOf<Humidor>().insert(h), 0);
        }
        // Cabinet holds 3 + 4 + 10 + 2 = 19 singles and 3 boxes, worth 230 + 40 + 0 + 5 = 275: the
        // boxes of cigar 5 and the singles of cigar 12 have a zero price. Travel's negative line
        // gives 1 - 2 = -1 singles and 10 - 5 = 5. "Empty" gets no line, so its row must show
        // zeros.
        const struct
        {
            const char* humidor;
            int cigar, singles, boxes;
        } lines[] = {{"Cabinet", 0, 3, 1},  {"Cabinet", 5, 4, 2}, {"Cabinet", 12, 10, 0},
                     {"Cabinet", 25, 2, 0}, {"Travel", 1, 1, 0},  {"Travel", 30, -2, 0}};
        for (const auto& l : lines) {
            HumidorLine d;
            d.HUMIDORREF = QString::fromLatin1(l.humidor);
            d.UCI = uci.at(l.cigar);
            d.QTYSINGLES = l.singles;
            d.QTYBOXES = l.boxes;
            ASSERT_EQ(fileOf<HumidorLine>().insert(d), 0);
        }
    }

    void addPurchases()
    {
        Location shop;
        shop.CODE = QStringLiteral("SHOP1");
        shop.NAME = QStringLiteral("Smoke Shop");
        ASSERT_EQ(fileOf<Location>().insert(shop), 0);
        // SHOP2 has no Location record, so it appears by its code alone; date 0 lands in the "No
        // date" band, and the blank code under "(no shop)".
        const struct
        {
            const char* location;
            qint32 date;
        } headers[] = {{"SHOP1", dayNumber(QDate(2026, 3, 5))},
                       {"SHOP1", dayNumber(QDate(2026, 3, 20))},
                       {"SHOP2", 0},
                       {"", dayNumber(QDate(2026, 4, 1))}};
        std::vector<qint32> upis;
        for (const auto& h : headers) {
            PurchaseHeader p;
            p.LOCATION = QString::fromLatin1(h.location);
            p.PURCHASDATE = h.date;
            ASSERT_EQ(fileOf<PurchaseHeader>().insert(p), 0);
            upis.push_back(p.UPI);
        }
        // The first field is a position in headers, not a stored key. March comes to 2 x 10 + 150
        // + 4 x 2.5 = 180 over two purchases. Under the Cuba filter only cigars 20 and 21 remain:
        // 10 spent, yet still two purchases, since the zero-priced line keeps its purchase
        // counted.
        const struct
        {
            int purchase, sequence, cigar, singles;
            double priceSingle;
            int boxes;
            double priceBox;
        } lines[] = {{0, 1, 0, 2, 10, 1, 150},
                     {0, 2, 20, 5, 0, 0, 0},
                     {1, 1, 21, 4, 2.5, 0, 0},
                     {2, 1, 0, 0, 0, 2, 100},
                     {3, 1, 30, 1, 7.5, 0, 0}};
        for (const auto& l : lines) {
            PurchaseLine d;
            d.UPI = upis.at(l.purchase);
            d.SEQUENCE = l.sequence;
            d.LOCATION = QString::fromLatin1(headers[l.purchase].location);
            d.UCI = uci.at(l.cigar);
            d.QTYSINGLES = l.singles;
            d.PRICESINGLE = l.priceSingle;
            d.QTYBOXES = l.boxes;
            d.PRICEBOX = l.priceBox;
            ASSERT_EQ(fileOf<PurchaseLine>().insert(d), 0);
        }
    }

    void addAll()
    {
        addCigars();
        addHumidors();
        addPurchases();
    }

    std::unique_ptr<IniManager> ini;
    // Keys of the inserted cigars; at() throws if a line names a position not yet filled.
    std::vector<qint32> uci;
};

using StatisticsTest = StatisticsTestOn<DataTest>;

} // namespace tbx::test
