#pragma once
#include <QString>

struct sqlite3;

namespace tbx {

// The standard American Soundex code of a text: its first letter followed by three digits
// ("Robert" R163, "Tymczak" T522, "Pfister" P236). Only the letters A to Z count (accented letters
// count as their base letter; blanks, digits and punctuation are passed over); H and W do not
// separate two letters of the same code, vowels do. A text without letters has the empty code.
QString americanSoundex(const QString& text);

// The name of the SQL function through which filters compare Soundex codes.
inline constexpr char kSoundexSqlFunction[] = "SOUNDEX_US";

// Makes SOUNDEX_US(text) available on a connection; NULL gives NULL. Returns the SQLite result code.
int registerSoundexFunction(sqlite3* db);

} // namespace tbx
