#pragma once

#include "Records.h"

#include <QString>

namespace tbx {

// The fixed columns of a cigar line, shared by the contact tree and the purchase and humidor reports.
constexpr int kCigarLineWidth = 66;
constexpr int kCigarLineNamePart = 41;

// The 66-character line of one cigar bought or held: brand and name from `cigar`, then the singles
// and boxes with their prices.
//
//   name part (41)   the first 20 characters of the brand, three blanks (wide) or one, the first 15
//                    characters of the name, two blanks (wide only), blanks up to 41;
//   quantities (25)  singles (N3) " @" single price (N$7.2b) " " boxes (N3) " @" box price (N$7.2b).
//
// Every field keeps its width: a quantity or price too wide for it shows as '*'s, zero prices are
// blank and zero quantities show as 0.
QString FormatCigarLine(qint32 boxes, qint32 singles, bool wide, double singlePrice, double boxPrice,
                        const Cigar& cigar);

} // namespace tbx
