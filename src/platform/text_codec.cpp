#include "platform/text_codec.h"

#include "platform/bounded_read.h"
#include "platform/file_name_bytes.h"
#include "platform/file_replace.h"

#include <QFile>
#include <algorithm>
#include <optional>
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

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

bool isControl(char32_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || (c >= 0x7F && c <= 0x9F);
}

bool isPrivateUse(char32_t c)
{
    return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
}

// A reading no text file of names holds: controls, private use, unassigned code points.
bool holdsNoTextsCharacters(const QList<uint> &codePoints)
{
    return std::any_of(codePoints.begin(), codePoints.end(), [](uint c) {
        return isControl(c) || isPrivateUse(c) || QChar::category(c) == QChar::Other_NotAssigned ||
               c == QChar::ReplacementCharacter;
    });
}

bool isWordCharacter(uint c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// A UTF-8 reading with nothing past two-byte sequences (U+0080-U+07FF) stands only where
// each such character sits in a word: a Latin letter beside ASCII letters ("café",
// "Müller"), or a run of three or more letters of one script (Greek, Cyrillic, Hebrew...).
// Half-width katakana in CP932 read as UTF-8 give lone Latin letters ("ﾃｽ" is "ý") or
// pairs of them, which this passes over.
bool twoByteReadingIsWords(const QList<uint> &cps)
{
    const qsizetype n = cps.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isWordCharacter(cps[i])) {
            if (cps[i] >= 0x80)
                return false;
            ++i;
            continue;
        }
        qsizetype end = i;
        bool ascii = false, nonAscii = false, latinOnly = true;
        std::optional<QChar::Script> script;
        bool oneScript = true;
        qsizetype letters = 0;
        for (; end < n && isWordCharacter(cps[end]); ++end) {
            const uint c = cps[end];
            if (c < 0x80) {
                ascii = ascii || QChar::isLetter(c);
                continue;
            }
            nonAscii = true;
            if (QChar::isMark(c))
                continue;
            ++letters;
            const QChar::Script sc = QChar::script(c);
            latinOnly = latinOnly && sc == QChar::Script_Latin;
            if (script && *script != sc)
                oneScript = false;
            script = sc;
        }
        if (nonAscii && !((ascii && latinOnly) || (oneScript && letters >= 3)))
            return false;
        i = end;
    }
    return true;
}

} // namespace

TextEncoding detectEncoding(QByteArrayView bytes)
{
    if (isAscii(bytes))
        return TextEncoding::Utf8;
    if (!isValidUtf8(bytes))
        return TextEncoding::Cp932;
    // Both readings are possible: the text as a whole decides.
    QStringDecoder cp932(kCp932);
    const QString sjis = cp932.decode(bytes);
    if (!cp932.isValid() || cp932.hasError() || endsInLoneLeadByte(bytes.toByteArray()) ||
        holdsNoTextsCharacters(sjis.toUcs4()))
        return TextEncoding::Utf8;
    const QList<uint> utf8 = QString::fromUtf8(bytes).toUcs4();
    if (holdsNoTextsCharacters(utf8))
        return TextEncoding::Cp932;
    // A three- or four-byte sequence (kana, kanji, symbols, emoji) is what CP932 seldom
    // forms: its double-byte characters are followed by bytes that start no such sequence.
    if (std::any_of(utf8.begin(), utf8.end(), [](uint c) { return c >= 0x800; }))
        return TextEncoding::Utf8;
    return twoByteReadingIsWords(utf8) ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

QString decodeUnmarked(const QByteArray &bytes)
{
    return detectEncoding(bytes) == TextEncoding::Utf8 ? fileNameFromBytes(bytes) : fromCp932(bytes);
}

namespace {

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
        // CP932 bytes that the reader would take for UTF-8 (detectEncoding) get the
        // byte-order mark instead.
        QByteArray cp932 = toCp932(text);
        if (detectEncoding(cp932) == TextEncoding::Cp932 || isAscii(cp932))
            return cp932;
    }
    // A file name that is not UTF-8 keeps its own bytes (fileNameToBytes).
    return QByteArray(kUtf8Bom) + fileNameToBytes(text);
}

QStringList decodeLines(const QByteArray &bytes)
{
    if (bytes.startsWith(kUtf8Bom))
        return splitLines(fileNameFromBytes(QByteArrayView(bytes).sliced(3)));
    return splitLines(decodeUnmarked(bytes));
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
