#include "windowplacement.h"

#include <QWidget>

namespace orlemis::ui {

QSize frameExtra(const QWidget* window)
{
    return window->frameGeometry().size() - window->geometry().size();
}

bool placeByOuterEdge(QWidget* window, QPoint outerTopLeft, QSize outerSize)
{
    // setGeometry() would place the client area there and push the title bar off the
    // screen; move() places the frame.
    const QSize extra = frameExtra(window);
    window->move(outerTopLeft);
    window->resize(outerSize - extra);
    return !extra.isNull();
}

} // namespace orlemis::ui
