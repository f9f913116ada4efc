#pragma once
// The program's built-in pictures, kept in the resources of this library.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace orlemis::ui {

// Resource paths of the built-in pictures.
namespace artwork {
inline const QString StartBackground = QStringLiteral(":/frmini-background.jpg");  // 800 x 580
inline const QString QueryButton = QStringLiteral(":/cmdquery.jpg");               // 170 x 60
inline const QString QueryButtonDisabled = QStringLiteral(":/cmdquery-disabled.jpg");  // 141 x 50
inline const QString DemoButton = QStringLiteral(":/cmdset.jpg");                  // 170 x 60
inline const QString SearchButton = QStringLiteral(":/command1.gif");              // 67 x 28
inline const QString ProgramIcon = QStringLiteral(":/orlemis.png");                // 64 x 64
}  // namespace artwork

// Makes the resources reachable. The library is static, so its resource table has to be
// registered by a call from code that is linked in; every function below does it first.
void ensureArtwork();

// A built-in picture by its resource path.
QPixmap builtInPicture(const QString& resourcePath);

// The icon of all the program's windows.
QIcon programIcon();

}  // namespace orlemis::ui
