// Names and versions the program shows.
#pragma once

namespace renzoku {

inline constexpr const char *kAppTitle = "Renzoku";               // message-box captions
inline constexpr const char *kMainCaption = "Renzoku for Win16";  // the main window's caption
inline constexpr const char *kVersionText = "Ver.1.03";

} // namespace renzoku
