/*
 * Keeps one function-local printer and a busy flag that is only stored here, so callers test it
 * themselves before changing the set-up, and copies a page set-up dialog's choice by reading its
 * child widgets.
 */
#include "SharedPrinter.h"
#include <QComboBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QRadioButton>

namespace tbx {

namespace {
bool g_busy = false;
} // namespace

QPrinter& SharedPrinter::printer()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

bool SharedPrinter::isBusy()
{
    return g_busy;
}

void SharedPrinter::setBusy(bool busy)
{
    g_busy = busy;
}

void SharedPrinter::takeChoice(const QPageSetupDialog& dialog, QPrinter& printer)
{
    // Object names of the dialog's radio buttons; QPageLayout knows only two orientations, so
    // reverseLandscape becomes Landscape.
    const struct
    {
        const char* name;
        QPageLayout::Orientation orientation;
    } orientations[] = {{"portrait", QPageLayout::Portrait},
                        {"landscape", QPageLayout::Landscape},
                        {"reverseLandscape", QPageLayout::Landscape},
                        {"reversePortrait", QPageLayout::Portrait}};
    // Without a child of this name, or with an entry holding no valid size, the printer keeps its
    // paper.
    if (const auto* paper = dialog.findChild<QComboBox*>(QStringLiteral("pageSizeCombo"))) {
        const QVariant size = paper->currentData();
        if (size.canConvert<QPageSize>() && size.value<QPageSize>().isValid())
            printer.setPageSize(size.value<QPageSize>());
    }
    for (const auto& o : orientations)
        if (const auto* button = dialog.findChild<QRadioButton*>(QLatin1String(o.name)); button && button->isChecked())
            printer.setPageOrientation(o.orientation);
}

} // namespace tbx
