// Names and versions the program shows.
#pragma once

namespace renzoku {

inline constexpr const char *kAppTitle = "Renzoku";              // message-box captions
inline constexpr const char *kMainCaption = "Renzoku for Win16"; // the main window's caption
// The release version comes from the build (CMake's project version).
inline constexpr const char *kVersion = RENZOKU_VERSION;

} // namespace renzoku
