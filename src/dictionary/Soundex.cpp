/*
 * Computes Soundex codes and offers the same computation to SQLite as an SQL function, so codes
 * made in C++ and in a query agree. The SQL wrapper only converts between SQLite values and Qt
 * strings.
 */
#include "Soundex.h"

#include <sqlcipher/sqlite3.h>

namespace tbx {

namespace {

// '0' for a vowel (separates equal codes), 'h' for H and W (transparent), else the digit.
char codeOf(char upper)
{
    // Expects A to Z; the default therefore covers A, E, I, O, U and Y.
    switch (upper) {
    case 'B':
    case 'F':
    case 'P':
    case 'V':
        return '1';
    case 'C':
    case 'G':
    case 'J':
    case 'K':
    case 'Q':
    case 'S':
    case 'X':
    case 'Z':
        return '2';
    case 'D':
    case 'T':
        return '3';
    case 'L':
        return '4';
    case 'M':
    case 'N':
        return '5';
    case 'R':
        return '6';
    case 'H':
    case 'W':
        return 'h';
    default:
        return '0';
    }
}

void soundexSql(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The text is fetched before its byte count, so that the count is that of the UTF-8 form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray code = americanSoundex(QString::fromUtf8(text, sqlite3_value_bytes(argv[0]))).toLatin1();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which die with the local array on return.
    sqlite3_result_text(ctx, code.constData(), int(code.size()), SQLITE_TRANSIENT);
}

} // namespace

QString americanSoundex(const QString& text)
{
    // Compatibility decomposition splits "á" into "a" and its accent, which is then passed over.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    char last = 0;
    for (const QChar ch : decomposed) {
        const char16_t u = ch.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            continue;
        const char letter = char(u);
        const char code = codeOf(letter);
        // The first letter's code is remembered though not written: in "Pfister" the F has P's
        // code 1 and adds nothing, giving P236.
        if (out.isEmpty()) {
            out += QLatin1Char(letter);
            last = code;
            continue;
        }
        if (code == 'h')
            continue;
        // Forgetting the last code lets it count again: in "Tymczak" Z repeats C's 2 and is
        // dropped, but K after the A adds another 2, giving T522.
        if (code == '0') {
            last = 0;
            continue;
        }
        if (code != last) {
            out += QLatin1Char(code);
            if (out.size() == 4)
                break;
        }
        last = code;
    }
    if (out.isEmpty())
        return out;
    // Short codes are padded with zeros: "Lee" gives L000.
    while (out.size() < 4)
        out += u'0';
    return out;
}

int registerSoundexFunction(sqlite3* db)
{
    // The deterministic flag holds because the result depends on the argument alone.
    return sqlite3_create_function_v2(db, kSoundexSqlFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      &soundexSql, nullptr, nullptr, nullptr);
}

} // namespace tbx
