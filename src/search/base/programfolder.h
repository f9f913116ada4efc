#pragma once
// The program folder and the paths of the program's files in it.
//
// Paths inside the program are written the Windows way, as the program folder followed by
// a relative path that starts with a backslash ("\jst.mdb", "\tmp\TmpVELORA.htm"), and
// stored document paths come from Windows too. These helpers turn them into real paths.

#include <QString>

namespace orlemis::search {

// The folder of the running executable, symlinks resolved.
QString executableFolder();

// The program folder followed by a relative path written with backslashes, joined with no
// check for a trailing separator:  ("/opt/x", "\tmp\a.htm") -> "/opt/x/tmp/a.htm".
QString programPath(const QString& folder, const QString& relative);

// A path as stored (backslashes, letter case possibly unlike the files on disk) resolved
// to an existing file or folder: the path as given when it exists; otherwise with
// backslashes read as separators; otherwise each component matched without regard to
// letter case. Returns the best real path even when nothing exists, so callers report it.
QString resolveStoredPath(const QString& path);

// The existence test: true when `path` names a normal file (not a folder, not hidden,
// that is its name does not start with a dot).
bool existsNormalFile(const QString& path);

}  // namespace orlemis::search
