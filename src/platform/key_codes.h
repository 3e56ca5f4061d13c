// The character codes of a KeyPress: what the list controls report to their owners.
#pragma once

class QKeyEvent;

namespace renzoku::platform {

inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;

// The character code of a key press (13 for either Enter key, 8 for Backspace),
// 0 for keys that type no character (arrows, function keys).
int keyPressCode(const QKeyEvent *event);

} // namespace renzoku::platform
