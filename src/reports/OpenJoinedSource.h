#pragma once
#include "reportengine/JoinedReportSource.h"

#include <memory>
#include <vector>

namespace tbx {

// The record process of a report over a joined view: every file of the view is opened for the
// life of the source and closed with it, and the record buffers the layout's fields read are
// shared with it, so the report and its source can outlive the caller's scope together.
class OpenJoinedSource : public JoinedReportSource
{
public:
    OpenJoinedSource(FileManager& primary, std::shared_ptr<Record> buffer, int keyIndex);
    ~OpenJoinedSource() override;
    OpenJoinedSource(const OpenJoinedSource&) = delete;
    OpenJoinedSource& operator=(const OpenJoinedSource&) = delete;

    int addChildren(FileManager& file, std::shared_ptr<Record> buffer, int keyIndex, Link link);
    int addLookup(FileManager& file, std::shared_ptr<Record> buffer, int keyIndex, LookupLink link);

    // 0 when every file is usable; otherwise the level of the first message the error manager showed.
    int openLevel() const { return m_openLevel; }

private:
    void use(FileManager& file, std::shared_ptr<Record> buffer);

    std::vector<FileManager*> m_files;
    std::vector<std::shared_ptr<Record>> m_buffers;
    int m_openLevel = 0;
};

} // namespace tbx
