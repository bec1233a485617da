#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

namespace tbx {

// A display picture: how a value is shown in a window or report and read back from an entry field.
// The text is the picture without its leading '@' ("n$7.2b", "D2", "K(###) ###-####K"); a leading
// '@' is accepted and ignored. It is parsed once; format() and parse() may then be called freely.
//
// Notation:
//   sN         text of N characters.
//   nW, NW     whole number in W positions; nW.D with D decimals. After the letter, in any order:
//              '$' a currency sign before the number, '-' a leading minus for negative values
//              (which only such pictures accept as input),
//              '_' no thousands separators, '0' leading zeros up to W positions (also no separators).
//              A trailing 'b' shows zero as blank.
//   D2, D3     a day number as "01/05/2026" or "Jan 5, 2026". T3, T4, T7 a time number as
//              "3:07 PM", "15:07:09" or the system's short time format. A zero date or time is blank.
//   K...K      a key-in pattern, P...P a display pattern. In the text between the delimiters '#' takes
//              one digit, '<' one digit shown only from the first significant digit on, '@' one
//              letter; every other character is shown as it is. A P pattern with a single run of
//              digit places ("pPage <<<#p") is a page-number picture.
//
// W counts every character of the number: sign, currency sign, separators, point and decimals.
// Numbers are rounded half away from zero to D decimals. A negative number always shows its minus,
// whatever the picture says. Thousands are separated with ',' when the picture allows separators
// and the separated text fits in W; otherwise the digits are shown without them. format() shows a
// number that does not fit in W with all its digits, wider than W: a wrong-looking column is better
// than a wrong number. formatPadded() serves fixed columns instead, where a wider value would push
// every later field out of place: there such a value fills its W positions with '*', so the reader
// sees that it did not fit and never reads a cut, different number.
class Picture
{
public:
    enum class Kind { Invalid, String, Number, Date, Time, Pattern, PageNumber };

    explicit Picture(const QString& text);

    bool isValid() const { return m_kind != Kind::Invalid; }
    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }

    // Positions the shown value takes (for a number, W; for a date, time or pattern, its longest text).
    int width() const { return m_width; }
    int decimals() const { return m_decimals; }
    bool hasCurrency() const { return m_currency; }
    bool allowsNegative() const { return m_negative; }
    bool blankWhenZero() const { return m_blankWhenZero; }
    bool zeroFilled() const { return m_fill == Fill::Zeros; }
    bool separatesThousands() const { return m_fill == Fill::Separated; }
    // The number after D or T (2, 3, 4, 7), 0 for other pictures.
    int styleCode() const { return m_style; }
    // The text between a pattern's delimiters, and how many characters it takes.
    QString pattern() const { return m_pattern; }
    int placeCount() const { return m_places.size(); }
    bool isKeyIn() const { return m_keyIn; }

    // The value as shown, without padding; windows and reports align it themselves.
    QString format(const QVariant& value) const;
    // The value in exactly width() positions: padded with blanks (numbers, dates and times on the
    // left, text after), text cut to its width, and any other value too wide for it shown as '*'s.
    QString formatPadded(const QVariant& value) const;

    // Reads what the user typed. Numbers give qint64 (no decimals) or double, dates a day number,
    // times a time number, text a QString, a key-in pattern the formatted text the field stores,
    // a page-number picture its number as qint64. Blank input gives zero, no date, no time or "".
    // On failure returns false, leaves *value alone and puts a message for the user in *error.
    bool parse(const QString& text, QVariant* value, QString* error = nullptr) const;

private:
    enum class Fill { Separated, Plain, Zeros };
    enum class Place { Digit, SuppressedDigit, Letter };
    struct PatternItem
    {
        bool isPlace = false;
        Place place = Place::Digit;
        QChar literal;
    };

    void parseNumberPicture(const QString& body);
    void parsePatternPicture(const QString& text);

    QString formatNumber(const QVariant& value) const;
    QString formatDate(const QVariant& value) const;
    QString formatTime(const QVariant& value) const;
    QString formatPatternNumber(const QVariant& value) const;
    QString formatPatternText(const QString& text) const;

    bool parseNumber(const QString& text, QVariant* value, QString* error) const;
    bool parseDate(const QString& text, QVariant* value, QString* error) const;
    bool parseTime(const QString& text, QVariant* value, QString* error) const;
    bool parsePattern(const QString& text, QVariant* value, QString* error) const;

    QString m_text;
    Kind m_kind = Kind::Invalid;
    int m_width = 0;
    int m_decimals = 0;
    int m_style = 0;
    bool m_currency = false;
    bool m_negative = false;
    bool m_blankWhenZero = false;
    bool m_keyIn = false;
    Fill m_fill = Fill::Separated;
    QString m_pattern;
    QVector<PatternItem> m_items;
    QVector<Place> m_places;
};

} // namespace tbx
