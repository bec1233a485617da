#pragma once

namespace tbx {

// The program: services up, the frame until it closes, services down in reverse.
int runProgram(int argc, char** argv);

} // namespace tbx
