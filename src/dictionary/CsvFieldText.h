#pragma once
#include "TableDef.h"

namespace tbx {

// The text of a field in an exported or imported file: dates as yyyy-mm-dd (empty for no date),
// decimals and reals with a dot and no grouping, whole numbers as they are, texts right-trimmed.
QString csvFieldText(const FieldDef& f, const QVariant& value);

// The value of a field from its text, checked against the layout: the type, the width of a text, the
// digits and places of a decimal, the range of a whole number. An empty text is no value (false with
// no reason: the field keeps what it has). On a refusal the reason names the field.
bool parseCsvField(const FieldDef& f, const QString& text, QVariant& value, QString* reason);

} // namespace tbx
