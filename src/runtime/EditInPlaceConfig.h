#pragma once
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class QWidget;

namespace tbx {

struct Record;

// What ends the edit of a row and what follows, as one code per way of ending it: the low three
// bits say what happens to the row (Save, Discard; 0 means the list's default, Save), Next that
// editing goes on on the neighbouring row (in the direction of the arrow; Tab and Enter go down,
// Shift+Tab up), SameColumn that it goes on in the column being edited rather than the first.
// So 25 = Save | Next | SameColumn: store, then edit the next row in the same column.
namespace EditAction {
enum : int {
    Default = 0,
    Save = 1,
    Discard = 2,
    Next = 8,
    SameColumn = 16,
};
inline bool discards(int code)
{
    return (code & 7) == Discard;
}
inline bool continues(int code)
{
    return code & Next;
}
inline bool keepsColumn(int code)
{
    return code & SameColumn;
}
} // namespace EditAction

// One editable column of a list edited in place.
struct EditInPlaceColumn
{
    enum Kind {
        Text, // a line entry limited to the field's width
        Integer, // a spin box over whole numbers (quantities)
        Decimal, // a spin box with decimals (prices); prefix "$" where the picture has one
        Custom, // made by create, read and written by value/setValue
    };

    int column = 0; // the model's column
    Kind kind = Text;
    int maxLength = 0; // Text: characters; 0 takes the field's width
    double minimum = -2147483647.0, maximum = 2147483647.0;
    int decimals = 2; // Decimal
    QString prefix; // Decimal: shown before the number ("$")
    QString statusTip; // the entry's message

    // Custom editors.
    std::function<QWidget*(QWidget* parent)> create;
    std::function<QVariant(QWidget* editor)> value;
    std::function<void(QWidget* editor, const QVariant& value)> setValue;

    static EditInPlaceColumn text(int column, int maxLength = 0)
    {
        EditInPlaceColumn c;
        c.column = column;
        c.maxLength = maxLength;
        return c;
    }
    static EditInPlaceColumn integer(int column, double minimum = -2147483647.0, double maximum = 2147483647.0)
    {
        EditInPlaceColumn c;
        c.column = column;
        c.kind = Integer;
        c.minimum = minimum;
        c.maximum = maximum;
        return c;
    }
    static EditInPlaceColumn decimal(int column, int decimals = 2, const QString& prefix = {},
                                     double minimum = -99999999.99, double maximum = 99999999.99)
    {
        EditInPlaceColumn c;
        c.column = column;
        c.kind = Decimal;
        c.decimals = decimals;
        c.prefix = prefix;
        c.minimum = minimum;
        c.maximum = maximum;
        return c;
    }
    // The entry a display picture asks for: text for sN, a spin box for numbers with the picture's
    // positions, decimals, currency sign and (for a picture without a minus) no negative values.
    static EditInPlaceColumn fromPicture(int column, const QString& picture);
};

// How one list is edited in place: its editable columns in Tab order, the action code of each way of
// ending a row's edit, whether Insert opens a new row, and optional hooks for what a new record holds
// and how a row is stored.
struct EditInPlaceConfig
{
    std::vector<EditInPlaceColumn> columns;

    int tabAction = EditAction::Save; // Tab past the last editable column
    int shiftTabAction = -1; // Shift+Tab before the first; -1: as tabAction, going up
    int enterAction = EditAction::Save;
    int focusLossAction = EditAction::Save; // the focus goes to another control of the window
    int arrowAction = EditAction::Save | EditAction::Next | EditAction::SameColumn; // Up, Down
    // Esc always discards and ends.

    bool allowInsert = true; // the Insert key and insertRow() open an empty row

    // Fills a new record before it is edited (the fields the list is limited to, defaults). The
    // record has been cleared; nothing is written until the row is saved.
    std::function<void(Record&)> primeNew;
    // Stores the edited record; returns a level (0 = stored) after showing any message. Unset: a new
    // record through its table's file manager (insert, which numbers it when its table is numbered),
    // a change through its relation manager (update, which carries a renamed key to related records).
    std::function<int(Record&, bool isNew)> store;
};

} // namespace tbx
