#pragma once
// Top-level windows are placed by their outer edge, frame and title bar included: move()
// puts the frame's corner on the point, and the client area gets the outer size less the
// frame's share. The frame is only known once the window manager has framed the window
// (after it is shown), so a window placed earlier is placed again when its frame arrives.
//
//   frame 2 px wide, title 25 px:  placeByOuterEdge(w, {0, 0}, {808, 607})
//     -> frame at 0, 0; client area 804 x 580; returns true
//   no frame yet:                  -> client area 808 x 607 at 0, 0; returns false

#include <QPoint>
#include <QSize>

class QWidget;

namespace orlemis::ui {

// What the frame adds to the client area (zero while the window has none).
QSize frameExtra(const QWidget* window);

// Returns whether the frame was known, that is, whether the outer size is now met.
bool placeByOuterEdge(QWidget* window, QPoint outerTopLeft, QSize outerSize);

} // namespace orlemis::ui
