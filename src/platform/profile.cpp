#include "platform/profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <optional>

#include "platform/bounded_read.h"
#include "platform/text_codec.h"

namespace renzoku::platform {
namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// The file as lines, with what is needed to write it back in the same shape.
struct IniText {
    QStringList lines;
    QString lineEnd = QStringLiteral("\n");
    bool bom = false;
};

bool sameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// Blanks around names and values are not part of them, as in the Windows profile service.
QString trimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == QLatin1Char(' ') || s[b] == QLatin1Char('\t')))
        ++b;
    while (e > b && (s[e - 1] == QLatin1Char(' ') || s[e - 1] == QLatin1Char('\t')))
        --e;
    return s.mid(b, e - b).toString();
}

// "[name]" gives the name; any other line gives nothing.
std::optional<QString> sectionOf(const QString &line)
{
    const QString t = trimBlanks(line);
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return trimBlanks(QStringView(t).mid(1, close - 1));
}

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// "key=value" gives the position of the "="; comments, headers and other lines give -1.
qsizetype equalsOf(const QString &line)
{
    const QString t = trimBlanks(line);
    if (t.isEmpty() || isComment(t) || t.startsWith(QLatin1Char('[')))
        return -1;
    return line.indexOf(QLatin1Char('='));
}

IniText parse(QByteArray bytes)
{
    IniText ini;
    if (bytes.startsWith(kUtf8Bom)) {
        ini.bom = true;
        bytes.remove(0, 3);
    }
    // A profile carried over from Windows is in CP932: the whole text decides, as for job lists.
    const QString text = ini.bom ? QString::fromUtf8(bytes) : decodeUnmarked(bytes);
    const qsizetype firstLf = text.indexOf(QLatin1Char('\n'));
    if (firstLf > 0 && text.at(firstLf - 1) == QLatin1Char('\r'))
        ini.lineEnd = QStringLiteral("\r\n");
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        ini.lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        ini.lines.append(text.mid(start));
    return ini;
}

// The file's lines; an absent file is an empty profile, an unreadable one (see
// readTextFile: a folder, a FIFO, a device, too large, binary) is nothing, and `why` says why.
std::optional<IniText> load(const QString &path, QString *why = nullptr)
{
    TextFileRead file = readTextFile(path);
    if (file.missing)
        return IniText{};
    if (!file.ok) {
        if (why)
            *why = file.why;
        return std::nullopt;
    }
    return parse(std::move(file.bytes));
}

// Where a section's lines lie: [header, end), end being the next header or the end of file.
struct SectionSpan {
    qsizetype header = -1;
    qsizetype end = -1;
};

SectionSpan findSection(const QStringList &lines, const QString &section)
{
    SectionSpan span;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionOf(lines[i]);
        if (!name)
            continue;
        if (span.header >= 0) {
            span.end = i;
            return span;
        }
        if (sameName(*name, section))
            span.header = i;
    }
    if (span.header >= 0)
        span.end = lines.size();
    return span;
}

qsizetype findKey(const QStringList &lines, SectionSpan span, const QString &key)
{
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        const qsizetype eq = equalsOf(lines[i]);
        if (eq >= 0 && sameName(trimBlanks(QStringView(lines[i]).left(eq)), key))
            return i;
    }
    return -1;
}

bool isQuoted(const QString &s)
{
    if (s.size() < 2)
        return false;
    const QChar q = s.front();
    return (q == QLatin1Char('"') || q == QLatin1Char('\'')) && s.back() == q;
}

// One pair of matching surrounding quotes, double or single, is not part of the value, as in
// the Windows profile service ("u -+ -a1" or 'u -+ -a1' in quotes is u -+ -a1).
QString unquoted(const QString &trimmed)
{
    return isQuoted(trimmed) ? trimmed.mid(1, trimmed.size() - 2) : trimmed;
}

// Values are written bare; only one that reading would change (blanks at an end, or
// quotes around it) is put in quotes, so that it reads back as it was.
QString storedForm(const QString &value)
{
    if (trimBlanks(value) != value || isQuoted(value))
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

bool validName(const QString &name)
{
    return !name.isEmpty() && !hasLineBreak(name) && trimBlanks(name) == name;
}

} // namespace

Profile::Profile(QString filePath)
    : m_path(std::move(filePath))
{}

QString Profile::defaultFilePath()
{
    const QString chosen = qEnvironmentVariable("RENZOKU_PROFILE");
    if (!chosen.isEmpty())
        return chosen;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return base + QStringLiteral("/renzoku/RENZOK.INI");
}

QString Profile::problem() const
{
    QString why;
    if (!load(m_path, &why) && why.isEmpty())
        why = QStringLiteral("cannot be read");
    return why;
}

bool Profile::exists() const
{
    return QFileInfo::exists(m_path);
}

QString Profile::read(const QString &section, const QString &key, const QString &defaultValue) const
{
    const auto ini = load(m_path);
    if (!ini)
        return defaultValue;
    const SectionSpan span = findSection(ini->lines, section);
    if (span.header < 0)
        return defaultValue;
    const qsizetype at = findKey(ini->lines, span, key);
    if (at < 0)
        return defaultValue;
    const QString &line = ini->lines[at];
    return unquoted(trimBlanks(QStringView(line).mid(equalsOf(line) + 1)));
}

bool Profile::write(const QString &section, const QString &key, const QString &value)
{
    // A line break would end the line early and could plant keys of its own.
    if (!validName(section) || section.contains(QLatin1Char(']')) || !validName(key) ||
        key.contains(QLatin1Char('=')) || key.startsWith(QLatin1Char('[')) || isComment(key) || hasLineBreak(value))
        return false;
    auto ini = load(m_path);
    if (!ini)
        return false; // never replace a profile that could not be read
    QStringList &lines = ini->lines;
    const QString entry = key + QLatin1Char('=') + storedForm(value);
    const SectionSpan span = findSection(lines, section);
    if (span.header < 0) {
        if (!lines.isEmpty() && !trimBlanks(lines.last()).isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(entry);
    } else if (const qsizetype at = findKey(lines, span, key); at >= 0) {
        lines[at] = entry;
    } else {
        // After the section's last non-blank line, so a blank line before the next header stays.
        qsizetype insertAt = span.end;
        while (insertAt > span.header + 1 && trimBlanks(lines[insertAt - 1]).isEmpty())
            --insertAt;
        lines.insert(insertAt, entry);
    }

    QByteArray bytes;
    for (const QString &line : lines)
        bytes += (line + ini->lineEnd).toUtf8();
    // UTF-8 that the reader would take for CP932 (a lone "ý") gets the mark, so it reads back.
    if (ini->bom || detectEncoding(bytes) != TextEncoding::Utf8)
        bytes.prepend(kUtf8Bom);

    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSaveFile file(m_path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool Profile::removeAll()
{
    QFile::remove(m_path);
    return !QFileInfo::exists(m_path) && !QFileInfo(m_path).isSymLink();
}

} // namespace renzoku::platform
