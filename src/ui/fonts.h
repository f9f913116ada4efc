#pragma once
// Fonts of the windows. "新細明體" (a Ming face for Big5 text) and Arial are not on Linux:
// each is mapped to an installed face of the same style, once, for widgets and the web view.

#include <QFont>
#include <QString>

namespace orlemis::ui {

// Registers the substitutes with Qt's font matching; call once after the application exists.
void installFontSubstitutes();

// "新細明體" at the given point size and weight, with the Ming substitute behind it.
QFont mingFont(double pointSize, bool bold = false);
// Arial at the given point size, with a metric-compatible substitute behind it.
QFont arialFont(double pointSize);

// The family the web view should use for Chinese text.
QString mingFamilySubstitute();

}  // namespace orlemis::ui
