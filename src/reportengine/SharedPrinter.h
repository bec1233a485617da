#pragma once

class QPageSetupDialog;
class QPrinter;

namespace tbx {

// The one printer of the program's run: "Print Setup..." chooses it and its page set-up, and
// every report prints on it. Made on first use, not at start-up (finding printers takes time).
class SharedPrinter
{
public:
    static QPrinter& printer();
    // A print job has the printer: its set-up must not change under it.
    static bool isBusy();
    static void setBusy(bool busy);
    // Takes the paper and orientation an accepted page set-up dialog shows onto the printer. The
    // dialog applies its choice by itself only when run with exec(), which the windows here do not
    // use (no nested event loops).
    static void takeChoice(const QPageSetupDialog& dialog, QPrinter& printer);
};

} // namespace tbx
