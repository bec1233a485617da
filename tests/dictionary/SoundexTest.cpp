/*
 * Checks the Soundex code twice: by calling americanSoundex directly on names and on input without
 * letters, then through SQL on an in-memory database, where registerSoundexFunction must come
 * before the query that uses the function.
 */
#include "dictionary/Soundex.h"

#include <sqlcipher/sqlite3.h>
#include <gtest/gtest.h>

using namespace tbx;

TEST(Soundex, StandardAmericanCodes)
{
    // A vowel does separate equal codes: in Tymczak, C and Z merge into one 2, but the A lets K
    // add another, giving T522.
    const struct
    {
        const char* text;
        const char* code;
    } cases[] = {
        {"Robert", "R163"},
        {"Rupert", "R163"},
        {"Rubin", "R150"},
        // H and W do not separate letters of one code; the first letter's code counts for the next.
        {"Ashcraft", "A261"},
        {"Ashcroft", "A261"},
        {"Tymczak", "T522"},
        {"Pfister", "P236"},
        {"Honeyman", "H555"},
        {"Smith", "S530"},
        {"Smyth", "S530"},
        {"Lee", "L000"},
        {"Gutierrez", "G362"},
        {"Jackson", "J250"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(americanSoundex(QString::fromLatin1(c.text)), QString::fromLatin1(c.code)) << c.text;
}

TEST(Soundex, CaseAccentsAndNonLettersDoNotMatter)
{
    EXPECT_EQ(americanSoundex(QStringLiteral("smith")), QStringLiteral("S530"));
    EXPECT_EQ(americanSoundex(QStringLiteral("  SMITH  ")), QStringLiteral("S530"));
    EXPECT_EQ(americanSoundex(QStringLiteral("O'Brien")), americanSoundex(QStringLiteral("OBrien")));
    EXPECT_EQ(americanSoundex(QStringLiteral("Partag\u00e1s")), americanSoundex(QStringLiteral("Partagas")));
    // The accented first letter becomes a plain E; M gives 5, L gives 4, and a zero fills the code
    // to four characters.
    EXPECT_EQ(americanSoundex(QStringLiteral("\u00c9mile")), QStringLiteral("E540"));
}

TEST(Soundex, NoLettersGiveTheEmptyCode)
{
    // QString's == treats null and empty as equal, so these checks accept either.
    EXPECT_EQ(americanSoundex(QString()), QString());
    EXPECT_EQ(americanSoundex(QStringLiteral("")), QString());
    EXPECT_EQ(americanSoundex(QStringLiteral("123 -")), QString());
}

TEST(Soundex, SqlFunctionOnAConnection)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(registerSoundexFunction(db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // SQLite resolves function names while preparing, ignoring case.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT SOUNDEX_US(?), SOUNDEX_US(NULL), soundex_us('')", -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(st, 1, "Tymczak", -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "T522");
    EXPECT_EQ(sqlite3_column_type(st, 1), SQLITE_NULL);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), "");
    // The column text is valid only until this call, and an unfinalized statement would make
    // sqlite3_close fail with SQLITE_BUSY.
    sqlite3_finalize(st);
    sqlite3_close(db);
}
