#pragma once
#include "dictionary/Records.h"

namespace tbx::test {

// A varied cigar for sample collections: accented and quoted texts, commas, multi-line notes, no
// date and old dates, whole and fractional prices. The same i always gives the same cigar.
Cigar sampleCigar(int i);
// Adds n sample cigars (numbered by the data layer) and the pick-list values they use, in one
// transaction.
void addSampleCigars(int n);

} // namespace tbx::test
