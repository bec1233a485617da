/*
 * Shows how far a report run has come and turns the Cancel button, the Escape key and the closing
 * of the window into one cancel request. That request sets a flag that a polling caller reads
 * through isCancelled() and emits a signal for a caller driven by events; the window does not
 * close itself for it. The position is read from the procedure's INI section when the window is
 * shown and written back once, so savePosition() has to run while the window is still visible.
 */
#include "ReportProgressWindow.h"
#include "runtime/IniManager.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tbx {

namespace {
const QString kXPos = QStringLiteral("ProgressXPos");
const QString kYPos = QStringLiteral("ProgressYPos");
} // namespace

// CustomizeWindowHint turns off the default frame buttons and leaves the title bar asked for here.
// With an empty procedure the position is neither read nor saved.
ReportProgressWindow::ReportProgressWindow(const QString& title, const QString& procedure, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), m_procedure(procedure)
{
    setWindowTitle(title);
    setObjectName(QStringLiteral("ReportProgressWindow"));
    m_userText = new QLabel(this);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_percent = new QLabel(QStringLiteral("0% Completed"), this);
    m_percent->setAlignment(Qt::AlignCenter);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_userText);
    layout->addWidget(m_bar);
    layout->addWidget(m_percent);
    layout->addLayout(buttons);
    setMinimumWidth(280);

    connect(m_cancel, &QPushButton::clicked, this, &ReportProgressWindow::requestCancel);
}

ReportProgressWindow::~ReportProgressWindow()
{
    savePosition();
}

void ReportProgressWindow::setUserText(const QString& text)
{
    m_userText->setText(text);
    m_userText->setVisible(!text.isEmpty());
}

void ReportProgressWindow::setProgress(double fraction, qint64 records)
{
    if (fraction < 0) {
        // No estimate: a moving bar and the count read so far.
        m_bar->setRange(0, 0);
        m_percent->setText(QStringLiteral("%1 records read").arg(records));
        return;
    }
    // The cast cuts off, so 0.456 shows 45%, and 100% appears only once the fraction reaches 1;
    // qBound holds a source that overshoots.
    const int percent = qBound(0, int(fraction * 100), 100);
    // Brings back the percent range after a call without an estimate had set it to 0 to 0.
    m_bar->setRange(0, 100);
    m_bar->setValue(percent);
    m_percent->setText(QStringLiteral("%1% Completed").arg(percent));
}

void ReportProgressWindow::showAtSavedPosition()
{
    if (IniManager* ini = IniManager::global(); ini && !m_procedure.isEmpty() && ini->has(m_procedure, kXPos))
        move(ini->fetchInt(m_procedure, kXPos, x()), ini->fetchInt(m_procedure, kYPos, y()));
    show();
}

void ReportProgressWindow::savePosition()
{
    // A hidden window is not saved, so callers save before hide(). The first save is final: the
    // destructor's call then changes nothing.
    if (m_positionSaved || !isVisible())
        return;
    m_positionSaved = true;
    if (IniManager* ini = IniManager::global(); ini && !m_procedure.isEmpty()) {
        ini->update(m_procedure, kXPos, pos().x());
        ini->update(m_procedure, kYPos, pos().y());
    }
}

void ReportProgressWindow::requestCancel()
{
    if (m_cancelled)
        return;
    // Set before the emit, so a slot that asks isCancelled() already gets true.
    m_cancelled = true;
    m_cancel->setEnabled(false);
    emit cancelRequested();
}

void ReportProgressWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window from its frame means the same as Cancel; the runner closes it when done.
    requestCancel();
    event->ignore();
}

void ReportProgressWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        requestCancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tbx
