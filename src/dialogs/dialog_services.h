// What the main window hands every dialog: the in-memory settings, the profile that
// holds the dialogs' placement keys, the message boxes and the help file.
#pragma once

#include <functional>

#include "platform/profile.h"
#include "platform/user_prompts.h"
#include "shell/settings.h"

namespace renzoku::dialogs {

struct DialogServices {
    Settings &settings;             // read when a dialog is shown, written only on OK
    platform::Profile &profile;     // placement keys, read at load, written at unload
    platform::UserPrompts &prompts; // message boxes (make-directory dialog)
    // Opens the help file at a context number (F1). May be empty: F1 then does nothing.
    std::function<void(int contextNumber)> showHelp;
};

} // namespace renzoku::dialogs
