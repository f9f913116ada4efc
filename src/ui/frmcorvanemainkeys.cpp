// The window's keys: every keystroke is seen by the window before the focused control
// (key preview), the window's key table acts on some of them, and the query box keeps the
// arrow and page keys from replacing the typed query with an entry of its list.
#include "frmcorvanemain.h"

#include "keycodes.h"
#include "resultgrid.h"
#include "resultreader.h"
#include "titleprint.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>

namespace orlemis::ui {

void FrmCorvaneMain::sendKeyToFocus(int qtKey, bool post)
{
    // The keystroke goes to the focused control when it is one of ours; during the load
    // step (window not yet shown, focus elsewhere) to the control that gets the focus when
    // the window shows, the grid. It never goes to another window.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != this)
        target = focusWidget();
    if (!target)
        return;
    if (post) {
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, qtKey, Qt::NoModifier));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, qtKey, Qt::NoModifier));
    } else {
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }
}

void FrmCorvaneMain::queryKeyPress(int keyAscii)
{
    if (keyAscii == CharReturn)
        RunQuery();
}

void FrmCorvaneMain::windowKeyDown(int keyCode, Qt::KeyboardModifiers modifiers)
{
    switch (keyCode) {
    case vk::Return:
    case vk::Up:
    case vk::Down:
        Grd1->setFocus();
        break;
    case vk::Escape:
        TxtQuery->setFocus();
        break;
    case vk::F7:
        printCurrentRow();
        break;
    case vk::F3:
        // The record view's next mark; with Shift the previous one.
        m_reader->stepHit(modifiers & Qt::ShiftModifier);
        break;
    default:
        break;
    }
}

void FrmCorvaneMain::printCurrentRow()
{
    const search::Status printed = printTitle(currentPrintSystem(), Grd1->textMatrix(Grd1->row(), 0));
    if (!printed)
        showMessage(printed.error(), true);
}

bool FrmCorvaneMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_keyPreview && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() != this)
            focus = focusWidget();
        // Only the first delivery, to the focused control; a key a control ignores goes
        // on to its parents and must not be seen twice.
        if (widget == focus && widget->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            windowKeyDown(virtualKeyCode(key->key()), key->modifiers());
        }
    }
    if (watched == m_strip && event->type() == QEvent::LayoutRequest)
        applyLayout();  // controls came into the strip, or left it
    if (watched == TxtQuery && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            queryKeyPress(CharReturn);
        } else if (((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && !(key->modifiers() & Qt::AltModifier))
                   || key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) {
            // Up and Down take the focus to the grid (key table). Neither they nor the page
            // keys step the query box through its list: that would replace the typed query
            // with a list entry, a command word among them. Alt+Down still opens the list.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orlemis::ui
