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
inline const QString SearchBackground = QStringLiteral(":/searchwindow/background.jpg");  // 800 x 580
}  // namespace artwork

// Makes the resources reachable. The library is static, so its resource table has to be
// registered by a call from code that is linked in; every function below does it first.
void ensureArtwork();

// A built-in picture by its resource path. On a screen with more than one device pixel to
// a pixel, the picture's twin of twice the pixels ("name@2x.ext", made by the same drawing)
// is taken when there is one, so the picture is drawn from finer pixels; its device pixel
// ratio is 2 and its size in pixels the same.
//   (":/cmdquery.jpg", 1)   -> 170 x 60, ratio 1
//   (":/cmdquery.jpg", 1.5) -> :/cmdquery@2x.jpg: 340 x 120 device pixels, ratio 2
QPixmap builtInPicture(const QString& resourcePath, qreal devicePixelRatio);
// The same for the application's device pixel ratio (the largest of its screens).
QPixmap builtInPicture(const QString& resourcePath);

// The icon of all the program's windows.
QIcon programIcon();

}  // namespace orlemis::ui
