#pragma once

namespace tbx {

// Calls the window registration of every subsystem that has one (see WindowRegistry); the list is
// made when the build is configured.
void registerSubsystemWindows();

} // namespace tbx
