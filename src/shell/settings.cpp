#include "shell/settings.h"

#include <QDebug>
#include <QDir>
#include <charconv>
#include <cmath>

namespace renzoku {
namespace {

const QString kSection = QString::fromLatin1(kProfileSection);

QString trueText()
{
    return QStringLiteral("True");
}
QString falseText()
{
    return QStringLiteral("False");
}

QString boolText(bool value)
{
    return value ? trueText() : falseText();
}

// What writing produces and what a Windows profile holds: True/False in any letter case,
// -1 or 1 for true, 0 for false. Anything else is the key's default.
bool toBool(const QString &text, bool defaultValue)
{
    const QString t = text.trimmed();
    if (t.compare(trueText(), Qt::CaseInsensitive) == 0 || t == QLatin1String("-1") || t == QLatin1String("1"))
        return true;
    if (t.compare(falseText(), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
        return false;
    return defaultValue;
}

// Decimal text in range of a 16-bit integer; anything else is the key's default.
qint16 toInt16(const QString &text, qint16 defaultValue)
{
    bool ok = false;
    const short value = text.trimmed().toShort(&ok, 10);
    return ok ? value : defaultValue;
}

QString readText(const platform::Profile &p, const char *key, const QString &defaultValue)
{
    return p.read(kSection, QLatin1String(key), defaultValue);
}

bool readBool(const platform::Profile &p, const char *key, bool defaultValue)
{
    return toBool(readText(p, key, boolText(defaultValue)), defaultValue);
}

qint16 readInt16(const platform::Profile &p, const char *key, qint16 defaultValue)
{
    return toInt16(readText(p, key, QString::number(defaultValue)), defaultValue);
}

// Each folder default asks for the current directory anew, while its own key is read.
QString currentDirectory()
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

void writeText(platform::Profile &p, const char *key, const QString &value)
{
    p.write(kSection, QLatin1String(key), value);
}

} // namespace

void LoadSettings(Settings &s, const platform::Profile &profile)
{
    // The designed fallback for a profile that cannot be read is the defaults; one
    // warning says so, since the file is never written over either.
    if (const QString why = profile.problem(); !why.isEmpty())
        qWarning().noquote() << QStringLiteral("the settings profile %1 cannot be read (%2): the defaults are used")
                                    .arg(profile.filePath(), why);
    s.Lzh_Opt = readText(profile, "Lzh_Opt", QStringLiteral("u -+ -a1"));
    s.Dir_In = readText(profile, "Dir_In", currentDirectory());
    s.Dir_Out = readText(profile, "Dir_Out", currentDirectory());
    s.Dir_In_Yuko = readBool(profile, "Dir_In_Yuko", true);
    s.Dir_Out_Yuko = readBool(profile, "Dir_Out_Yuko", true);
    s.Dir_Tmp = readText(profile, "Dir_Tmp", currentDirectory());
    s.OldDir_In = readText(profile, "OldDir_In", currentDirectory());
    s.OldDir_Out = readText(profile, "OldDir_Out", currentDirectory());
    s.UCase = readBool(profile, "UCase", true);
    s.Font_Name = readText(profile, "Font_Name", QStringLiteral("ＭＳ 明朝"));
    s.Font_Size = readInt16(profile, "Font_Size", 10);
    s.Font_Bold = readBool(profile, "Font_Bold", false);
    s.Font_Italic = readBool(profile, "Font_Italic", false);
    s.Speed = readInt16(profile, "Speed", 0);
    s.Hiddn = readInt16(profile, "Hiddn", 0);
}

void SaveSettings(const Settings &s, platform::Profile &profile)
{
    // Failures are not reported: the program is closing.
    writeText(profile, "Lzh_Opt", s.Lzh_Opt);
    writeText(profile, "Dir_In", s.Dir_In);
    writeText(profile, "Dir_Out", s.Dir_Out);
    writeText(profile, "Dir_In_Yuko", boolText(s.Dir_In_Yuko));
    writeText(profile, "Dir_Out_Yuko", boolText(s.Dir_Out_Yuko));
    writeText(profile, "Dir_Tmp", s.Dir_Tmp);
    writeText(profile, "OldDir_In", s.OldDir_In);
    writeText(profile, "OldDir_Out", s.OldDir_Out);
    writeText(profile, "UCase", boolText(s.UCase));
    writeText(profile, "Font_Name", s.Font_Name);
    writeText(profile, "Font_Size", QString::number(s.Font_Size));
    writeText(profile, "Font_Bold", boolText(s.Font_Bold));
    writeText(profile, "Font_Italic", boolText(s.Font_Italic));
    writeText(profile, "Speed", QString::number(s.Speed));
    writeText(profile, "Hiddn", QString::number(s.Hiddn));
}

double readPlacement(const platform::Profile &profile, const QString &key, double defaultValue)
{
    const QString text = profile.read(kSection, key, placementText(defaultValue));
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    // A coordinate that is not a finite single-precision number is the default.
    if (!ok || !std::isfinite(value))
        return static_cast<float>(defaultValue);
    return value;
}

void writePlacement(platform::Profile &profile, const QString &key, double value)
{
    profile.write(kSection, key, placementText(value));
}

QString placementText(double value)
{
    // The shortest plain decimal text that reads back as the same single-precision number.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value), std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString::number(static_cast<float>(value));
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace renzoku
