#pragma once
#include "dictionary/TableDef.h"

#include <QString>

namespace tbx {

// A form's history record (the ditto buffer): a second record buffer of the form's table that lives
// for the whole run of the program, one per form, cleared the first time that form runs and copied
// from the form's record when OK is pressed. Ctrl+' in a control of the form copies that field's
// value back from it (see FormFields).
class HistoryRecord
{
public:
    // The history of the form named `procedure` over `table`; made cleared on first use.
    static Record& of(const QString& procedure, const TableDef& table);
    template<class R> static R& of(const QString& procedure) { return static_cast<R&>(of(procedure, R::tableDef())); }
    // Forgets every history, as a new run of the program would (for tests).
    static void forgetAll();
};

} // namespace tbx
