#pragma once
// The codes the search window's key handlers decide on. The window key table sees virtual-key
// codes (one per key, whatever the modifiers); the query box's key press sees character
// codes. Qt's own keys are mapped onto the former by virtualKeyCode().
//
//   virtualKeyCode(Qt::Key_Enter) -> vk::Return (13)    virtualKeyCode(Qt::Key_F8) -> 0

namespace orlemis::ui {

namespace vk {
inline constexpr int Return = 13;
inline constexpr int Escape = 27;
inline constexpr int PageUp = 33;
inline constexpr int PageDown = 34;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int F3 = 114;
inline constexpr int F7 = 118;
}  // namespace vk

// Character code of Enter, as the query box's key press receives it.
inline constexpr int CharReturn = 13;

// The virtual-key code of a Qt key, 0 for the keys the key table has no use for.
int virtualKeyCode(int qtKey);

}  // namespace orlemis::ui
