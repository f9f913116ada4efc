#pragma once
// What the reader makes of the search window (its size, whether it is maximized, the width
// given to the result list) is kept for the next start, in one INI file per user:
//   $ORLEMIS_CONFIG_DIR/orlemis.conf        when that variable is set (tests, portable use)
//   <user config folder>/talvene-orlemis/orlemis.conf   otherwise (~/.config on Linux;
//                                           QStandardPaths' test mode moves it too)
// The same file keeps the reader's choice of a colour per keyword (off unless turned on)
// and the place and size of the study window (研讀).
// Values that are missing or out of range read as "not set"; a file that cannot be written
// costs only the remembered layout.

#include <QPoint>
#include <QSize>
#include <QString>

namespace orlemis::ui {

QString userSettingsFile();

struct SearchWindowPrefs {
    QSize size; // client size of the normal (not maximized) window; invalid: not set
    bool maximized = false;
    int listWidth = 0; // pixels; 0: not set
};

SearchWindowPrefs loadSearchWindowPrefs();
// Returns false when the file could not be written.
bool saveSearchWindowPrefs(const SearchWindowPrefs& prefs);

struct StudyWindowPrefs {
    QSize size;       // client size of the normal window; invalid: not set
    QPoint position;  // the frame's top-left on the desktop; meaningful only with `placed`
    bool placed = false;
    bool maximized = false;
};

StudyWindowPrefs loadStudyWindowPrefs();
bool saveStudyWindowPrefs(const StudyWindowPrefs& prefs);

// Whether the list and the record view give each keyword a colour of its own; false (all
// red) unless the file says exactly "true".
bool loadKeywordColoursChoice();
bool saveKeywordColoursChoice(bool eachOwn);

} // namespace orlemis::ui
