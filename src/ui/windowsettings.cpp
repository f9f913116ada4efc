/*
 * Reads and writes the search window's layout, the study window's layout and the keyword-colour
 * choice in one per-user INI file whose path userSettingsFile picks. Each load and save opens its
 * own QSettings on that path, so the functions share no state but the file and need no call order.
 * Loads check each number against MaxExtent and leave a field at its default when the value is
 * missing, unreadable or out of range. Saves write the fields that are set, remove the ones that
 * are not, then sync and report whether QSettings met an error.
 */
#include "windowsettings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>

namespace orlemis::ui {
namespace {

// Each key is a "group/name" path, so in the INI file these land in the [SearchWindow],
// [StudyWindow] and [Reading] sections.
const QString SizeKey = QStringLiteral("SearchWindow/size");
const QString MaximizedKey = QStringLiteral("SearchWindow/maximized");
const QString ListWidthKey = QStringLiteral("SearchWindow/listWidth");
const QString StudySizeKey = QStringLiteral("StudyWindow/size");
const QString StudyPositionKey = QStringLiteral("StudyWindow/position");
const QString StudyMaximizedKey = QStringLiteral("StudyWindow/maximized");
const QString KeywordColoursKey = QStringLiteral("Reading/keywordColours");

// Larger than any screen: a value beyond it comes from a damaged or foreign file.
constexpr int MaxExtent = 32768;

} // namespace

QString userSettingsFile()
{
    // A variable that is set but empty reads the same as an unset one, so only a non-empty value
    // moves the file.
    const QString dir = qEnvironmentVariable("ORLEMIS_CONFIG_DIR");
    if (!dir.isEmpty())
        return QDir(dir).filePath(QStringLiteral("orlemis.conf"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("talvene-orlemis/orlemis.conf"));
}

SearchWindowPrefs loadSearchWindowPrefs()
{
    const QSettings settings(userSettingsFile(), QSettings::IniFormat);
    SearchWindowPrefs prefs;
    // A missing or non-size value gives an invalid QSize of -1 x -1, which the test below turns
    // away, so prefs.size stays invalid.
    const QSize size = settings.value(SizeKey).toSize();
    // For example, 800 x 600 is kept, while 0 x 600 or 40000 x 600 leaves the size unset.
    if (size.width() > 0 && size.height() > 0 && size.width() < MaxExtent && size.height() < MaxExtent)
        prefs.size = size;
    // Only the word the file was written with counts; any other text reads as "no".
    prefs.maximized = settings.value(MaximizedKey).toString() == QLatin1String("true");
    bool ok = false;
    // toInt clears ok for a missing or non-numeric value, which keeps listWidth at 0 ("not set").
    const int listWidth = settings.value(ListWidthKey).toInt(&ok);
    if (ok && listWidth > 0 && listWidth < MaxExtent)
        prefs.listWidth = listWidth;
    return prefs;
}

bool saveSearchWindowPrefs(const SearchWindowPrefs& prefs)
{
    QSettings settings(userSettingsFile(), QSettings::IniFormat);
    // An unset size removes the key instead of writing an invalid one, so the next load also reads
    // "not set".
    if (prefs.size.isValid())
        settings.setValue(SizeKey, prefs.size);
    else
        settings.remove(SizeKey);
    // QSettings writes a bool as the text "true" or "false", which is the exact word the load
    // compares against.
    settings.setValue(MaximizedKey, prefs.maximized);
    if (prefs.listWidth > 0)
        settings.setValue(ListWidthKey, prefs.listWidth);
    else
        settings.remove(ListWidthKey);
    // sync() writes the file now, so status() reports the outcome of this write and not of some
    // later one.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

StudyWindowPrefs loadStudyWindowPrefs()
{
    const QSettings settings(userSettingsFile(), QSettings::IniFormat);
    StudyWindowPrefs prefs;
    const QSize size = settings.value(StudySizeKey).toSize();
    if (size.width() > 0 && size.height() > 0 && size.width() < MaxExtent && size.height() < MaxExtent)
        prefs.size = size;
    const QVariant position = settings.value(StudyPositionKey);
    const QPoint at = position.toPoint();
    // The position is tested with isValid, not against zero, because 0, 0 is a real place; the
    // absolute-value bounds keep negative coordinates, such as -1920, 0 on a screen to the left.
    if (position.isValid() && std::abs(at.x()) < MaxExtent && std::abs(at.y()) < MaxExtent) {
        prefs.position = at;
        prefs.placed = true;
    }
    prefs.maximized = settings.value(StudyMaximizedKey).toString() == QLatin1String("true");
    return prefs;
}

bool saveStudyWindowPrefs(const StudyWindowPrefs& prefs)
{
    QSettings settings(userSettingsFile(), QSettings::IniFormat);
    if (prefs.size.isValid())
        settings.setValue(StudySizeKey, prefs.size);
    else
        settings.remove(StudySizeKey);
    // An unplaced window removes any stored position, so an old one cannot come back on the next
    // load.
    if (prefs.placed)
        settings.setValue(StudyPositionKey, prefs.position);
    else
        settings.remove(StudyPositionKey);
    settings.setValue(StudyMaximizedKey, prefs.maximized);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool loadKeywordColoursChoice()
{
    const QSettings settings(userSettingsFile(), QSettings::IniFormat);
    // A missing key reads as an empty string, which gives false: all keywords in one colour.
    return settings.value(KeywordColoursKey).toString() == QLatin1String("true");
}

bool saveKeywordColoursChoice(bool eachOwn)
{
    QSettings settings(userSettingsFile(), QSettings::IniFormat);
    // Stored as the text "true" or "false", matching the exact-text test in
    // loadKeywordColoursChoice.
    settings.setValue(KeywordColoursKey, eachOwn);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace orlemis::ui
