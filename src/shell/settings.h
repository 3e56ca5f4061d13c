// The fifteen program settings, held in memory for the whole run.
#pragma once

#include <QString>

#include "platform/profile.h"

namespace renzoku {

inline constexpr const char *kProfileSection = "Renzoku Win16";

struct Settings {
    QString Lzh_Opt;
    QString Dir_In;
    QString Dir_Out;
    bool Dir_In_Yuko = true;
    bool Dir_Out_Yuko = true;
    QString Dir_Tmp;
    QString OldDir_In;
    QString OldDir_Out;
    bool UCase = true;
    QString Font_Name;
    qint16 Font_Size = 10;
    bool Font_Bold = false;
    bool Font_Italic = false;
    qint16 Speed = 0;
    qint16 Hiddn = 0;
};

// Reads the fifteen keys in their order; an absent or unconvertible value gives the default.
// A profile that cannot be read (Profile::problem) gives every default and one qWarning.
void LoadSettings(Settings &s, const platform::Profile &profile);
// Writes the fifteen keys in the same order.
void SaveSettings(const Settings &s, platform::Profile &profile);

// Window placement keys ("Main_Left", ...): read straight from and written straight to the profile.
double readPlacement(const platform::Profile &profile, const QString &key, double defaultValue);
void writePlacement(platform::Profile &profile, const QString &key, double value);
// The text a placement value is stored as: plain decimal, single precision ("6400", "-120", "1234.5").
QString placementText(double value);

} // namespace renzoku
