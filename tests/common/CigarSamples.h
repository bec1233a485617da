#pragma once
#include "dictionary/Records.h"

namespace tbx::test {

// A varied cigar for sample collections: accented and quoted texts, commas, multi-line notes, no
// date and old dates, whole and fractional prices. The same i always gives the same cigar.
Cigar sampleCigar(int i);
// Adds n sample cigars (numbered by the data layer) and the pick-list values they use, in one
// transaction.
void addSampleCigars(int n);
// Adds cigars numbered 1 to `rows` in one statement, as a big collection has them: the columns
// after UCI and their values as SQL over the row's number `i` (placeholders: none). The file must be
// open. False with the store's message when it was refused.
bool insertNumberedCigars(int rows, const QString& columns, const QString& values, QString* error);

} // namespace tbx::test
