/*
 * Checks the fixed-width text line that FormatCigarLine builds from a cigar, two quantities and
 * two prices. A table of cases gives the expected line in two pieces, and one loop formats each
 * case and compares the pieces separately, so a failure shows which half moved. The cases cover
 * text that is cut, zero prices left blank, rounding to cents, and numbers too wide for their
 * field, which turn into asterisks. A second test looks at the wide form as the humidor list uses
 * it.
 */
#include "dictionary/FormatCigarLine.h"
#include "dictionary/Picture.h"

#include <gtest/gtest.h>

using namespace tbx;

namespace {

// Inputs and expected text for one line. The label in what is printed with a failure, since the
// loop's checks would otherwise not say which case broke.
struct LineCase
{
    const char* what;
    const char* brand;
    const char* name;
    bool wide;
    qint32 singles;
    double singlePrice;
    qint32 boxes;
    double boxPrice;
    // The expected line in its two parts: brand and name (41), quantities (25).
    const char* namePart;
    // Singles come first and then boxes: 3 characters for the quantity, 2 for the sign and 7 for
    // the price, with a blank between the groups, so 12 + 1 + 12 = 25. A price of 999.995 rounds
    // to $1000.00, which needs 8 characters and is shown as seven asterisks.
    const char* quantities;
};

} // namespace

TEST(FormatCigarLine, KeepsEveryFieldInItsColumn)
{
    // clang-format off
    const LineCase cases[] = {
        {"narrow", "Arturo Fuente", "Hemingway", false, 5, 8.5, 1, 150.0,
         "Arturo Fuente        Hemingway           ", "  5 @  $8.50   1 @$150.00"},
        {"wide", "Arturo Fuente", "Hemingway", true, 5, 8.5, 1, 150.0,
         "Arturo Fuente          Hemingway         ", "  5 @  $8.50   1 @$150.00"},
        {"zero prices blank, zero quantities 0", "Padron", "1964", false, 0, 0.0, 0, 0.0,
         "Padron               1964                ", "  0 @          0 @       "},
        {"prices rounded to cents", "Padron", "1964", false, 12, 12.345, 2, 999.994,
         "Padron               1964                ", " 12 @ $12.35   2 @$999.99"},
        {"long brand and name cut to their widths", "Ashton Virgin Sun Grown Extra", "Churchill Double Corona",
         true, 1, 1.0, 0, 0.0,
         "Ashton Virgin Sun Gr   Churchill Doubl   ", "  1 @  $1.00   0 @       "},
        {"long brand and name cut, narrow", "Ashton Virgin Sun Grown Extra", "Churchill Double Corona",
         false, 1, 1.0, 0, 0.0,
         "Ashton Virgin Sun Gr Churchill Doubl     ", "  1 @  $1.00   0 @       "},
        {"box price of a thousand or more", "Davidoff", "No. 2", false, 0, 0.0, 1, 1250.0,
         "Davidoff             No. 2               ", "  0 @          1 @*******"},
        {"a price rounding up past its field", "Davidoff", "No. 2", false, 1, 999.995, 0, 0.0,
         "Davidoff             No. 2               ", "  1 @*******   0 @       "},
        {"largest quantities that fit", "Davidoff", "No. 2", false, 999, 99.99, 999, 9999.0 / 10.0,
         "Davidoff             No. 2               ", "999 @ $99.99 999 @$999.90"},
        {"quantities too wide", "Davidoff", "No. 2", false, 100000, 2.0, 1000, 20.0,
         "Davidoff             No. 2               ", "*** @  $2.00 *** @ $20.00"},
        {"negative quantities", "Cohiba", "Siglo VI", false, -5, 20.0, -99, 400.0,
         "Cohiba               Siglo VI            ", " -5 @ $20.00 -99 @$400.00"},
        {"negative quantity too wide", "Cohiba", "Siglo VI", false, -100, 0.0, 0, 0.0,
         "Cohiba               Siglo VI            ", "*** @          0 @       "},
        {"negative prices", "Cohiba", "Siglo VI", false, 1, -2.5, 1, -1000.0,
         "Cohiba               Siglo VI            ", "  1 @ -$2.50   1 @*******"},
        {"missing cigar: blank brand and name", "", "", false, 3, 4.25, 1, 85.0,
         "                                         ", "  3 @  $4.25   1 @ $85.00"},
    };
    // clang-format on
    for (const LineCase& c : cases) {
        // These two checks test the table itself: a blank miscounted in an expected text stops
        // here and is not mistaken for a formatting error.
        ASSERT_EQ(QString::fromLatin1(c.namePart).size(), kCigarLineNamePart) << c.what;
        ASSERT_EQ(QString::fromLatin1(c.quantities).size(), kCigarLineWidth - kCigarLineNamePart) << c.what;
        Cigar cigar;
        cigar.BRAND = QString::fromLatin1(c.brand);
        cigar.NAME = QString::fromLatin1(c.name);
        // Boxes are passed before singles, although the line prints singles first. Swapping the
        // two would still compile.
        const QString line = FormatCigarLine(c.boxes, c.singles, c.wide, c.singlePrice, c.boxPrice, cigar);
        EXPECT_EQ(line.size(), kCigarLineWidth) << c.what;
        EXPECT_EQ(line.left(kCigarLineNamePart).toStdString(), c.namePart) << c.what;
        EXPECT_EQ(line.mid(kCigarLineNamePart).toStdString(), c.quantities) << c.what;
    }
}

// The humidor list prints the first 38 characters of the wide line as brand and name.
TEST(FormatCigarLine, WideNameIsBrandThreeBlanksAndName)
{
    Cigar cigar;
    cigar.BRAND = QStringLiteral("Montecristo");
    cigar.NAME = QStringLiteral("No. 4");
    const QString line = FormatCigarLine(2, 10, true, 0, 0, cigar);
    // The brand fills 20 characters, three blanks follow and the name takes 15, which makes 38.
    // Three more blanks complete the 41 of the name part.
    EXPECT_EQ(line.left(38), QStringLiteral("Montecristo            No. 4          "));
    EXPECT_EQ(line.mid(38, 3), QStringLiteral("   "));
}
