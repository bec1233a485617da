#pragma once
#include "dictionary/ErrorManager.h"

namespace tbx {

// Shows the error manager's messages as message boxes over the active window.
class MessageBoxPresenter : public ErrorPresenter
{
public:
    Answer present(Level level, const QString& title, const QString& text, int messageId) override;
};

} // namespace tbx
