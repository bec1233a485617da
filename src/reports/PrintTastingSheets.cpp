/*
 * Lays out a small fixed-size window that takes a number of sheets, rebuilds the work file for
 * that number and starts the report. The work file is opened in init and closed in kill, and the
 * window closes itself with the outcome once the report has responded.
 */
#include <QPointer>
#include "PrintTastingSheets.h"
#include "GenerateTasteSheets.h"

#include "dictionary/RelationManager.h"
#include "runtime/DialogUnits.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace tbx {

PrintTastingSheets::PrintTastingSheets() : ProcedureWindow(QStringLiteral("PrintTastingSheets"))
{
    setWindowTitle(QStringLiteral("Cigar Tasting Sheets"));
    setWindowIcon(QApplication::windowIcon());
    const DialogUnits du = DialogUnits::of(this);

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(du.toPixels(QRect(6, 4, 173, 28)));
    auto* line1 = new QLabel(QStringLiteral("This procedure will print BLANK tasting sheets"), panel);
    auto* line2 = new QLabel(QStringLiteral("for you to carry to a Cigar Tasting!"), panel);
    line1->setGeometry(du.toPixels(QRect(4, 4, 165, 10)));
    line2->setGeometry(du.toPixels(QRect(4, 15, 165, 10)));
    line1->setAlignment(Qt::AlignCenter);
    line2->setAlignment(Qt::AlignCenter);

    auto* prompt = new QLabel(QStringLiteral("Sheets:"), this);
    prompt->setGeometry(du.toPixels(QRect(6, 42, 28, 10)));
    m_count = new QSpinBox(this);
    // The step of two applies to the arrows only: from a typed 7 they go to 9.
    m_count->setRange(2, 1000);
    m_count->setSingleStep(2);
    m_count->setValue(2);
    m_count->setAlignment(Qt::AlignRight);
    m_count->setGeometry(du.toPixels(QRect(36, 40, 50, 13)));
    prompt->setBuddy(m_count);

    m_print = new QPushButton(QStringLiteral("&Print"), this);
    m_print->setGeometry(du.toPixels(QRect(92, 39, 42, 15)));
    m_exit = new QPushButton(QStringLiteral("E&xit"), this);
    m_exit->setGeometry(du.toPixels(QRect(137, 39, 42, 15)));
    setDefaultButton(m_print);
    setCancelButton(m_exit);
    setFixedSize(du.toPixels(QSize(185, 64)));

    connect(m_print, &QPushButton::clicked, this, &PrintTastingSheets::print);
    connect(m_exit, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
    setTabOrder(m_count, m_print);
    setTabOrder(m_print, m_exit);
}

bool PrintTastingSheets::init()
{
    // A failed open does not keep the window from opening; the flag only tells kill whether there
    // is a file to close.
    m_workOpen = fileOf<WorkRecord>().open() == 0;
    m_count->setFocus();
    return true;
}

void PrintTastingSheets::kill()
{
    if (m_workOpen)
        fileOf<WorkRecord>().close();
    m_workOpen = false;
}

void PrintTastingSheets::print()
{
    // A number still being typed counts as entered.
    m_count->interpretText();
    const int count = m_count->value();
    // Print stays disabled while the report runs, so a second click cannot rebuild the work file
    // under it. Only a failed rebuild enables it again, as the report's response closes the
    // window.
    m_print->setEnabled(false);
    if (rebuildTasteSheetWork(count) != 0) {
        // The error manager has said why; the earlier content is whole and the user may try again.
        m_print->setEnabled(true);
        return;
    }
    // The window may be closed (with the frame) while its report still runs.
    QPointer<PrintTastingSheets> self = this;
    // If the window is destroyed first, self turns null and the response is dropped. Any response
    // but Completed closes the window as cancelled, just as Exit does.
    GenerateTasteSheets(this, [self](int response) {
        if (self)
            self->closeWindow(response == ReportResponse::Completed ? RequestCompleted : RequestCancelled);
    });
}

} // namespace tbx
