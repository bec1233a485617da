/*
 * Opens the files of a joined report as they are added and closes them when the source is
 * destroyed. use() takes over a file's buffer and opens the file before a child or lookup is
 * linked to it.
 */
#include "OpenJoinedSource.h"

namespace tbx {

OpenJoinedSource::OpenJoinedSource(FileManager& primary, std::shared_ptr<Record> buffer, int keyIndex)
    : JoinedReportSource(primary, *buffer, keyIndex)
{
    use(primary, std::move(buffer));
}

OpenJoinedSource::~OpenJoinedSource()
{
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it)
        (*it)->close();
}

void OpenJoinedSource::use(FileManager& file, std::shared_ptr<Record> buffer)
{
    m_buffers.push_back(std::move(buffer));
    file.open();
    m_files.push_back(&file);
    // After a failure useFile() is skipped for later files, so the first level stands.
    if (m_openLevel == 0)
        m_openLevel = file.useFile();
}

int OpenJoinedSource::addChildren(FileManager& file, std::shared_ptr<Record> buffer, int keyIndex, Link link)
{
    // Taken before the move empties the pointer; the record itself stays put, owned by m_buffers.
    Record& r = *buffer;
    use(file, std::move(buffer));
    return JoinedReportSource::addChildren(file, r, keyIndex, std::move(link));
}

int OpenJoinedSource::addLookup(FileManager& file, std::shared_ptr<Record> buffer, int keyIndex, LookupLink link)
{
    Record& r = *buffer;
    use(file, std::move(buffer));
    return JoinedReportSource::addLookup(file, r, keyIndex, std::move(link));
}

} // namespace tbx
