/*
 * Holds an INI file in memory as a list of sections with their entries and writes it back as a
 * whole. Reads are answered from memory; a change marks the data dirty and, while automatic
 * flushing is on, saves at once. A Batch switches that off for its lifetime, so many changes end
 * in one write. Section and key names are compared without regard to case, and the first spelling
 * met is the one kept.
 */
#include "IniManager.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace tbx {

namespace {
IniManager* g_ini = nullptr;
}

IniManager::IniManager(const QString& fileName)
{
    init(fileName);
}

IniManager::~IniManager() = default;

IniManager* IniManager::global()
{
    return g_ini;
}
void IniManager::setGlobal(IniManager* ini)
{
    g_ini = ini;
}

IniManager::Batch::Batch(IniManager* ini) : m_ini(ini)
{
    if (m_ini) {
        // The previous setting is saved so that batches can nest: an inner one saves and restores
        // false, and only the outermost one writes.
        m_wasAuto = m_ini->m_autoFlush;
        m_ini->m_autoFlush = false;
    }
}

IniManager::Batch::~Batch()
{
    if (!m_ini)
        return;
    m_ini->m_autoFlush = m_wasAuto;
    if (m_wasAuto && m_ini->m_dirty)
        m_ini->flush();
}

void IniManager::init(const QString& fileName)
{
    m_fileName = fileName;
    m_sections.clear();
    load();
}

void IniManager::kill()
{
    // The bookkeeping section counts the window sections the file holds.
    int sectors = 0;
    for (const Section& s : m_sections)
        if (s.name.compare(QLatin1String(BookkeepingSection), Qt::CaseInsensitive) != 0)
            ++sectors;
    // The count leaves out the bookkeeping section itself, so it is the same whether or not that
    // section exists yet.
    update(QLatin1String(BookkeepingSection), QStringLiteral("Sectors"), sectors);
    flush();
}

void IniManager::load()
{
    QFile f(m_fileName);
    // A file that cannot be opened leaves the list empty, and lookups then give their defaults.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&f);
    Section* current = nullptr;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Comment and blank lines are not stored, so the next flush writes the file without them.
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A section that appears twice in the file is merged into its first occurrence.
            current = findSection(name);
            if (!current) {
                m_sections.push_back({name, {}});
                current = &m_sections.back();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines before the first section, lines without an equals sign and lines with an
        // empty key. Only the first sign splits: "a=b=c" gives key "a" and value "b=c".
        if (!current || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        bool replaced = false;
        for (Entry& e : current->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                // For a repeated key the last value wins, in the place of the first.
                e.value = value;
                replaced = true;
            }
        if (!replaced)
            current->entries.push_back({key, value});
    }
}

// The result points into m_sections, so do not keep it across a change to that list.
IniManager::Section* IniManager::findSection(const QString& name)
{
    for (Section& s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniManager::Section* IniManager::findSection(const QString& name) const
{
    return const_cast<IniManager*>(this)->findSection(name);
}

QString IniManager::fetch(const QString& section, const QString& key, const QString& defaultValue) const
{
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return defaultValue;
}

int IniManager::fetchInt(const QString& section, const QString& key, int defaultValue) const
{
    bool ok = false;
    const int v = fetch(section, key).toInt(&ok);
    // Stored text that is not a whole number in int range, such as "12px" or an empty value, gives
    // the default.
    return ok ? v : defaultValue;
}

bool IniManager::has(const QString& section, const QString& key) const
{
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

bool IniManager::hasSection(const QString& section) const
{
    return findSection(section) != nullptr;
}

QStringList IniManager::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            out << e.key;
    return out;
}

void IniManager::update(const QString& section, const QString& key, const QString& value)
{
    // Line breaks would split the entry into a second line that the next read misunderstands.
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    Section* s = findSection(section);
    if (!s) {
        m_sections.push_back({section, {}});
        s = &m_sections.back();
    }
    bool found = false;
    for (Entry& e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            // An unchanged value leaves before the dirty mark, which spares a write to disk.
            if (e.value == clean)
                return;
            e.value = clean;
            found = true;
        }
    if (!found)
        s->entries.push_back({key, clean});
    m_dirty = true;
    if (m_autoFlush)
        flush();
}

void IniManager::update(const QString& section, const QString& key, int value)
{
    update(section, key, QString::number(value));
}

void IniManager::remove(const QString& section, const QString& key)
{
    if (Section* s = findSection(section)) {
        std::erase_if(s->entries, [&](const Entry& e) { return e.key.compare(key, Qt::CaseInsensitive) == 0; });
        m_dirty = true;
        if (m_autoFlush)
            flush();
    }
}

void IniManager::removeSection(const QString& section)
{
    std::erase_if(m_sections, [&](const Section& s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
    m_dirty = true;
    if (m_autoFlush)
        flush();
}

bool IniManager::flush() const
{
    if (m_fileName.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the real one only in commit, so a failed
    // save leaves the old contents in place.
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&f);
    bool first = true;
    for (const Section& s : m_sections) {
        if (!first)
            out << '\n';
        first = false;
        out << '[' << s.name << "]\n";
        for (const Entry& e : s.entries)
            out << e.key << '=' << e.value << '\n';
    }
    // The text stream has its own buffer, which must reach the file before commit, or the end of
    // the data would be missing.
    out.flush();
    const bool ok = f.commit();
    // After a failed commit the data stays dirty, so the end of a later batch tries again.
    if (ok)
        m_dirty = false;
    return ok;
}

} // namespace tbx
