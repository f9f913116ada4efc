#pragma once
// Modal message boxes answered for window tests: a message box runs its own event loop, so
// a test that makes one appear would wait forever without someone to press its button.

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QTimer>

namespace orlemis::testing {

// From construction to destruction, every `intervalMs` milliseconds: the active modal
// QMessageBox, if there is one, is remembered in `seen` and answered with its OK button
// (rejected when it has none).
//   window shows "資料不存在" with OK -> seen == {{"資料不存在", title, icon, 1, format}}, box closed
class MessageBoxAnswerer {
public:
    struct Seen {
        QString text;
        QString title;
        QMessageBox::Icon icon;
        int buttons;  // how many buttons the box showed
        Qt::TextFormat format;
    };

    explicit MessageBoxAnswerer(int intervalMs = 10);

    // The texts of the boxes answered so far, in order.
    QStringList texts() const;

    QList<Seen> seen;

private:
    QTimer m_timer;
};

}  // namespace orlemis::testing
