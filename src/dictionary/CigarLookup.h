#pragma once
#include <QHash>
#include <QString>

namespace tbx {

// The brand, name and ranking of the cigars that humidor and purchase lines name. A line stores only
// the cigar's number, so a list of lines reads each cigar once while it is shown and keeps what it
// read until the list is read again.
class CigarLookup
{
public:
    struct Cigar
    {
        bool found = false;
        QString brand, name;
        qint32 ranking = 0;
    };

    // The cigar with that number; found is false for a number no cigar has (0 included).
    const Cigar& find(qint32 uci) const;
    void clear() { m_cache.clear(); }
    int size() const { return int(m_cache.size()); }

private:
    // Bounded: a list shows a screen of lines, so a few thousand cigars are plenty.
    static constexpr int kLimit = 4096;
    mutable QHash<qint32, Cigar> m_cache;
};

} // namespace tbx
