#include "artwork.h"

#include <QGuiApplication>

// Q_INIT_RESOURCE has to be used outside of any namespace.
static void registerOrlemisResources()
{
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(searchwindow);
}

namespace orlemis::ui {

void ensureArtwork()
{
    static const bool done = (registerOrlemisResources(), true);
    Q_UNUSED(done);
}

QPixmap builtInPicture(const QString& resourcePath, qreal devicePixelRatio)
{
    ensureArtwork();
    if (devicePixelRatio > 1.0) {
        const int dot = resourcePath.lastIndexOf(QLatin1Char('.'));
        const QString twin = resourcePath.left(dot) + QStringLiteral("@2x") + resourcePath.mid(dot);
        QPixmap fine;
        if (dot > 0 && fine.load(twin)) {
            fine.setDevicePixelRatio(2.0);
            return fine;
        }
    }
    return QPixmap(resourcePath);
}

QPixmap builtInPicture(const QString& resourcePath)
{
    return builtInPicture(resourcePath, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
}

QIcon programIcon()
{
    ensureArtwork();
    return QIcon(artwork::ProgramIcon);
}

}  // namespace orlemis::ui
