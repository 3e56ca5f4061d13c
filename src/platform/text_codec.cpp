#include "platform/text_codec.h"

#include "platform/bounded_read.h"
#include "platform/file_name_bytes.h"
#include "platform/file_replace.h"

#include <QFile>
#include <algorithm>
#include <QStringDecoder>
#include <QStringEncoder>

namespace renzoku::platform {
namespace {

// ICU's Windows-31J: Windows' own mappings (0x8160 is U+FF5E, 0x8740 is U+2460).
constexpr const char *kCp932 = "windows-31j";
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isTrailByte(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// True when the data ends in a lead byte that has no trail byte after it.
bool endsInLoneLeadByte(const QByteArray &bytes)
{
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!isLeadByte(b)) {
            ++i;
        } else if (i + 1 == n) {
            return true;
        } else {
            // The decoder takes an invalid trail byte as a character of its own.
            i += isTrailByte(static_cast<unsigned char>(bytes[i + 1])) ? 2 : 1;
        }
    }
    return false;
}

// Valid UTF-8 holding non-ASCII text: what a Linux editor writes, without a byte-order
// mark. Text in CP932 seldom is: its lead bytes 0x81-0x9F are UTF-8 continuation bytes.
bool looksLikeUtf8(QByteArrayView bytes)
{
    const bool ascii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
    return !ascii && isValidUtf8(bytes);
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

} // namespace

bool cp932CanRepresent(const QString &text)
{
    QStringEncoder encoder(kCp932);
    if (!encoder.isValid())
        return false;
    const QByteArray bytes = encoder.encode(text);
    // The encoder writes FC FC for a missing character and only flags it; a character that
    // it maps one way (U+301C to the byte pair of U+FF5E) is caught by decoding back.
    if (encoder.hasError())
        return false;
    QStringDecoder decoder(kCp932);
    const QString back = decoder.decode(bytes);
    return !decoder.hasError() && back == text;
}

QByteArray toCp932(const QString &text)
{
    QStringEncoder encoder(kCp932);
    return encoder.isValid() ? QByteArray(encoder.encode(text)) : QByteArray();
}

QString fromCp932(const QByteArray &bytes)
{
    QStringDecoder decoder(kCp932);
    if (!decoder.isValid())
        return QString();
    // The decoder keeps a final lead byte waiting for its partner and never returns it.
    if (endsInLoneLeadByte(bytes))
        return decoder.decode(bytes.left(bytes.size() - 1)) + QChar(QChar::ReplacementCharacter);
    return decoder.decode(bytes);
}

QByteArray encodeLines(const QStringList &lines)
{
    const QString text = lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    if (cp932CanRepresent(text)) {
        // CP932 bytes that happen to be valid UTF-8 would read back as UTF-8 (decodeLines):
        // such a file gets the byte-order mark instead.
        QByteArray cp932 = toCp932(text);
        if (!looksLikeUtf8(cp932))
            return cp932;
    }
    // A file name that is not UTF-8 keeps its own bytes (fileNameToBytes).
    return QByteArray(kUtf8Bom) + fileNameToBytes(text);
}

QStringList decodeLines(const QByteArray &bytes)
{
    if (bytes.startsWith(kUtf8Bom))
        return splitLines(fileNameFromBytes(QByteArrayView(bytes).sliced(3)));
    if (looksLikeUtf8(bytes))
        return splitLines(QString::fromUtf8(bytes));
    return splitLines(fromCp932(bytes));
}

bool writeLinesFile(const QString &path, const QStringList &lines, QString *error)
{
    for (const QString &line : lines) {
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'))) {
            if (error)
                *error = QStringLiteral("A line holds a line break: %1").arg(line);
            return false;
        }
    }
    return replaceFile(path, encodeLines(lines), error);
}

std::optional<QStringList> readLinesFile(const QString &path, QString *error)
{
    const TextFileRead file = readTextFile(path);
    if (!file.ok) {
        if (error)
            *error = file.why;
        return std::nullopt;
    }
    return decodeLines(file.bytes);
}

} // namespace renzoku::platform
