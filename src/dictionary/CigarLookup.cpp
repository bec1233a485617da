#include "CigarLookup.h"

#include "RelationManager.h"

namespace tbx {

const CigarLookup::Cigar& CigarLookup::find(qint32 uci) const
{
    auto it = m_cache.constFind(uci);
    if (it != m_cache.constEnd())
        return *it;
    if (m_cache.size() >= kLimit)
        m_cache.clear();
    Cigar c;
    if (uci != 0) {
        tbx::Cigar cig;
        cig.UCI = uci;
        // Quiet: a line whose cigar is gone shows blank, as a line without a cigar does.
        if (fileOf<tbx::Cigar>().tryFetch(tbx::Cigar::tableDef().keyIndex(QStringLiteral("UCIKEY")), cig) == 0) {
            c.found = true;
            c.brand = cig.BRAND;
            c.name = cig.NAME;
            c.ranking = cig.RANKING;
        }
    }
    return *m_cache.insert(uci, c);
}

} // namespace tbx
