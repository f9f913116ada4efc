/*
 * Maps Qt key values onto the vk codes through one switch.
 */
#include "keycodes.h"

#include <Qt>

namespace orlemis::ui {

int virtualKeyCode(int qtKey)
{
    switch (qtKey) {
    // Return and keypad Enter both give 13.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vk::Return;
    case Qt::Key_Escape:
        return vk::Escape;
    case Qt::Key_PageUp:
        return vk::PageUp;
    case Qt::Key_PageDown:
        return vk::PageDown;
    case Qt::Key_Left:
        return vk::Left;
    case Qt::Key_Up:
        return vk::Up;
    case Qt::Key_Right:
        return vk::Right;
    case Qt::Key_Down:
        return vk::Down;
    case Qt::Key_F3:
        return vk::F3;
    case Qt::Key_F7:
        return vk::F7;
    // Any other key, e.g. Qt::Key_F8, gives 0, which the key table has no use for.
    default:
        return 0;
    }
}

}  // namespace orlemis::ui
