#include "artwork.h"

// Q_INIT_RESOURCE has to be used outside of any namespace.
static void registerOrlemisResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace orlemis::ui {

void ensureArtwork()
{
    static const bool done = (registerOrlemisResources(), true);
    Q_UNUSED(done);
}

QPixmap builtInPicture(const QString& resourcePath)
{
    ensureArtwork();
    return QPixmap(resourcePath);
}

QIcon programIcon()
{
    ensureArtwork();
    return QIcon(artwork::ProgramIcon);
}

}  // namespace orlemis::ui
