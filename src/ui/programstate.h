#pragma once
// The program's module-level state: the program folder and ConnString.

#include <QString>

namespace orlemis::ui::program {

// The program folder: the executable's folder, or the one given with --folder.
QString& folder();

// ConnString: built by the start screen's load step (each time it runs), read by every search.
QString& connString();

}  // namespace orlemis::ui::program
