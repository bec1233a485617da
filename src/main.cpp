/*
 * Hands the command line to runProgram() and returns its result.
 */
#include "shell/EntrySequence.h"

int main(int argc, char** argv)
{
    return tbx::runProgram(argc, argv);
}
