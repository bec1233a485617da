#pragma once
// A small window for the runtime's tests: a line edit, OK and Cancel, and a log of what happened.
#include "runtime/ProcedureWindow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

namespace tbx::test {

class FakeWindow : public ProcedureWindow
{
public:
    explicit FakeWindow(const QString& procedure, QStringList* log = nullptr, bool refuse = false)
        : ProcedureWindow(procedure), m_log(log), m_refuse(refuse)
    {
        setWindowTitle(procedure);
        auto* layout = new QHBoxLayout(this);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edit"));
        ok = new QPushButton(QStringLiteral("&OK"), this);
        cancel = new QPushButton(QStringLiteral("&Cancel"), this);
        layout->addWidget(edit);
        layout->addWidget(ok);
        layout->addWidget(cancel);
        connect(ok, &QPushButton::clicked, this, [this] { closeWindow(RequestCompleted); });
        connect(cancel, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
        setDefaultButton(ok);
        setCancelButton(cancel);
    }

    Request requestSeenAtInit = NoRequest;
    QLineEdit* edit = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;

protected:
    bool init() override
    {
        requestSeenAtInit = request();
        if (m_log)
            m_log->append(QStringLiteral("open ") + procedure());
        return !m_refuse;
    }
    void kill() override
    {
        if (m_log)
            m_log->append(QStringLiteral("close ") + procedure());
    }

private:
    QStringList* m_log;
    bool m_refuse;
};

// Delivers what is queued, and what that queues in turn; no waiting on the clock.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace tbx::test
