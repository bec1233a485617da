#pragma once
#include <memory>

namespace tbx {

class IniManager;
class MessageBoxPresenter;

// The process-wide services in the current folder: created in the order of the entry sequence
// (help file, error manager, INI manager, the data managers, the version, the configuration) and
// torn down in reverse. Needs a QApplication. The screenshot tool and the start-up benchmark use it
// the way the program does.
class ProgramServices
{
public:
    ProgramServices();
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

private:
    std::unique_ptr<MessageBoxPresenter> m_presenter;
    std::unique_ptr<IniManager> m_ini;
};

// The program: services up, the frame until it closes, services down in reverse.
int runProgram(int argc, char** argv);

} // namespace tbx
