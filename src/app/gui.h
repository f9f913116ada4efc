#pragma once
// The program as a user starts it: the windows, beginning with the start screen.

#include <QString>

// Runs the windowed program with the given program folder until its last window closes;
// returns the process's exit code.
int runGui(const QString& programFolder, int argc, char** argv);
