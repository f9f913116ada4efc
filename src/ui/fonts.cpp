/*
 * Maps font family names the windows ask for onto faces installed here, through Qt's substitution
 * table. firstInstalled takes the first installed candidate, comparing case-insensitively. When
 * none is installed, it still returns the first candidate, so a substitution is registered anyway.
 * mingFont and arialFont only request the original names, so their faces depend on
 * installFontSubstitutes having run first.
 */
#include "fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace orlemis::ui {
namespace {

const QString MingName = QStringLiteral("新細明體");
const QString ArialName = QStringLiteral("Arial");

QString firstInstalled(const QStringList& candidates)
{
    const QStringList families = QFontDatabase::families();
    for (const QString& c : candidates) {
        if (families.contains(c, Qt::CaseInsensitive))
            return c;
    }
    return candidates.isEmpty() ? QString() : candidates.front();
}

}  // namespace

QString mingFamilySubstitute()
{
    return firstInstalled({QStringLiteral("Noto Serif CJK TC"), QStringLiteral("AR PL UMing TW"),
                           QStringLiteral("AR PL UMing HK"), QStringLiteral("Noto Sans CJK TC")});
}

void installFontSubstitutes()
{
    // The second entry is a further fallback when the first substitute cannot draw a character.
    QFont::insertSubstitutions(MingName, {mingFamilySubstitute(), QStringLiteral("Noto Sans CJK TC")});
    QFont::insertSubstitutions(MingName.toLower(), {mingFamilySubstitute()});
    QFont::insertSubstitutions(QStringLiteral("PMingLiU"), {mingFamilySubstitute()});
    QFont::insertSubstitutions(ArialName,
                               {firstInstalled({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}),
                                mingFamilySubstitute()});
}

QFont mingFont(double pointSize, bool bold)
{
    QFont font(MingName);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QFont arialFont(double pointSize)
{
    QFont font(ArialName);
    font.setPointSizeF(pointSize);
    return font;
}

}  // namespace orlemis::ui
