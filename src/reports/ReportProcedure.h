#pragma once
#include "PreparedReport.h"

#include "runtime/ProcedureWindow.h"

#include <QPointer>
#include <functional>

namespace tbx {

class ReportRunner;

// A report the frame starts by name, like any other window: it has no face of its own. Once
// opened it runs its report (progress window, then preview), application-modal when it was opened
// so, and closes with the report's response when the preview has closed.
class ReportProcedure : public ProcedureWindow
{
    Q_OBJECT
public:
    using Prepare = std::function<PreparedReport()>;

    ReportProcedure(const QString& procedure, Prepare prepare);

    // Stays hidden: the progress window and the preview are what the user sees.
    void setVisible(bool visible) override;

protected:
    bool init() override;
    // Closing the procedure (the frame closing) ends its run: the progress or the preview goes too.
    void kill() override;

private:
    void startRun();

    Prepare m_prepare;
    QPointer<ReportRunner> m_runner;
    bool m_killing = false;
};

} // namespace tbx
