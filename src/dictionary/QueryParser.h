#pragma once
#include "QueryColumn.h"
#include "QueryFilter.h"

#include <QString>
#include <array>
#include <vector>

namespace tbx {

// The thirteen operators of the query language, each typed as a keyword or as its symbol.
enum class QueryOperator {
    Date,
    Without,
    Soundex,
    Contains,
    StartsWith,
    EndsWith,
    Equals,
    Range,
    Not,
    And,
    Or,
    Under,
    Over,
};

// The typed-query parser of the browse tools: turns a query such as
//     Ranking > 90 & Origin = Nicaragua
// into a filter over the list's table.
//
// Grammar (keywords case-insensitive, a symbol may stand for its keyword, blanks optional around
// symbols):
//     query     := [ or ]                        a blank query is no filter
//     or        := and { OR and }
//     and       := not { AND not }
//     not       := NOT not | "(" or ")" | condition
//     condition := [ column ] operator values
//     column    := word | "quoted header"
//     values    := value                          for every operator but RANGE
//                | value "," value                for RANGE, both ends included
//     value     := [ DATE ] ( word | "quoted text" )
//
// Lexing rules, which decide what the symbols mean where they also occur inside values:
// - An operator symbol is an operator only where an operator may stand: at the start of a
//   condition (no column named) or right after the column. Once the operator is read, everything up
//   to the end of the value is the value: `Brand - Cohiba`, `- Cohiba`, `Length = 6.5`,
//   `Gauge > -5`, `Name = St.Louis?`.
// - A column word runs to the next blank, parenthesis, double quote, comma or operator symbol, so
//   `Brand*pad` is the column Brand, CONTAINS and pad. A header with blanks goes in double quotes.
// - A value word runs to the next blank, AND or OR symbol, ")" or the end of the query, and for
//   RANGE also to the comma. A value with blanks, or one holding those characters, goes in double
//   quotes; a double quote inside quotes is written twice.
// - At the start of a condition the words NOT, CONTAINS, WITHOUT, ... are keywords, never columns
//   (a header spelled like a keyword is reached in double quotes). At a value position every word is
//   a value, except DATE followed by a blank and another value, which marks that value as a date;
//   the symbol @ at the start of a value always marks a date.
//
// Columns: a header as the list shows it (case-insensitive; of two equal headers the first wins),
// or a field name with or without the table prefix (`BRAND`, `CIG:BRAND`); a field of the list's
// table that the list does not show may be named by its field name too. A condition without a
// column applies to the sort column (the first column while the list is unsorted).
//
// Values: text compares without regard to case (CONTAINS, WITHOUT, STARTSWITH and ENDSWITH take the
// value literally, "%" and "_" are no wildcards); number columns need a number ("-5", "6.5");
// date columns need a valid date as month/day/four-digit year, with or without DATE before it.
// CONTAINS, WITHOUT, STARTSWITH, ENDSWITH and SOUNDEX apply to text columns only. A date column
// UNDER a date leaves out records without a date.
//
// Errors name what was expected and where, by the 1-based character position, e.g.
//     Expected an operator after "Brand" at position 7.
class QueryParser
{
public:
    QueryParser();

    // Replaces the keyword and symbol of one operator (the defaults are the language above).
    // Refused when the keyword is not a single word of letters, or the symbol is a letter, digit,
    // blank, parenthesis, double quote or comma, or either is taken by another operator.
    bool setOperator(QueryOperator op, const QString& keyword, QChar symbol);
    QString keyword(QueryOperator op) const { return m_ops[size_t(op)].keyword; }
    QChar symbol(QueryOperator op) const { return m_ops[size_t(op)].symbol; }

    // Parses `text` against the list's columns; `sortColumn` indexes `columns` (out of range: the
    // first column). On success fills `out` and returns true; otherwise leaves `out` untouched, puts
    // the message into `error` and, when asked, the 1-based position into `errorPosition`.
    bool parse(const QString& text, const std::vector<QueryColumn>& columns, int sortColumn, QueryFilter* out,
               QString* error, int* errorPosition = nullptr) const;

private:
    struct Spelling
    {
        QString keyword;
        QChar symbol;
    };
    std::array<Spelling, 13> m_ops;
};

} // namespace tbx
