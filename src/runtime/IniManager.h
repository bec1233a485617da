#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace tbx {

// The program's INI file: plain "[Section]" / "key=value" text, kept in the order it was read and
// written back whole. Sections and keys match without regard to case, as users edit the file by hand.
class IniManager
{
public:
    static constexpr const char* BookkeepingSection = "__Dont_Touch_Me__";

    IniManager() = default;
    explicit IniManager(const QString& fileName);
    ~IniManager();

    // Reads the file (a missing file is an empty one) and the bookkeeping section.
    void init(const QString& fileName);
    // Writes the bookkeeping section and the file.
    void kill();

    QString fileName() const { return m_fileName; }

    QString fetch(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    int fetchInt(const QString& section, const QString& key, int defaultValue = 0) const;
    bool has(const QString& section, const QString& key) const;
    bool hasSection(const QString& section) const;
    QStringList keys(const QString& section) const;
    void update(const QString& section, const QString& key, const QString& value);
    void update(const QString& section, const QString& key, int value);
    void remove(const QString& section, const QString& key);
    void removeSection(const QString& section);

    // Writes the file now; windows call it through update() only, the file is flushed on every change
    // so that a second station or a crash never loses a saved placement.
    bool flush() const;

    // Several updates written to the file once, when the batch ends (a window saving its placement).
    class Batch
    {
    public:
        explicit Batch(IniManager* ini);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        IniManager* m_ini;
        bool m_wasAuto = true;
    };

    // The process-wide INI manager created by the entry sequence.
    static IniManager* global();
    static void setGlobal(IniManager* ini);

private:
    struct Entry
    {
        QString key;
        QString value;
    };
    struct Section
    {
        QString name;
        std::vector<Entry> entries;
    };
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;
    void load();

    QString m_fileName;
    std::vector<Section> m_sections;
    bool m_autoFlush = true;
    mutable bool m_dirty = false;
};

} // namespace tbx
