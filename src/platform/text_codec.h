// Shift-JIS (Windows code page 932) text, and the text files the program writes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace renzoku::platform {

// True when encoding to CP932 and decoding the bytes gives back exactly `text`.
bool cp932CanRepresent(const QString &text);
// CP932 bytes of text; characters CP932 lacks are not representable (check first).
QByteArray toCp932(const QString &text);
// Decodes CP932; a lone lead byte at the end becomes U+FFFD rather than vanishing.
QString fromCp932(const QByteArray &bytes);

// A text file of lines, each ending in CR LF: CP932 when every line can be represented,
// else UTF-8 with a byte-order mark, so that no name is damaged on its way to disk (a
// file name that is not UTF-8 keeps its own bytes there: fileNameToBytes).
QByteArray encodeLines(const QStringList &lines);
// Reads what encodeLines writes: a leading UTF-8 BOM means UTF-8; without one, bytes that
// are valid UTF-8 and hold non-ASCII text are UTF-8 too (a Linux editor's file), anything
// else CP932. CP932 text that happens to be valid UTF-8 (rare: "ﾃｱ" is C3 B1, "ñ") is
// read as UTF-8; encodeLines never writes such a file without the mark.
// Lines end at CR LF, LF or CR; a final line without an ending counts.
QStringList decodeLines(const QByteArray &bytes);

// Writes the file through replaceFile: atomically where the folder allows and the file
// stays the same file (owner, hard links), else in place after reserving the space.
// On failure error (when given) says why. A line holding CR or LF (a Linux file name may)
// is refused, since it would read back as two lines.
bool writeLinesFile(const QString &path, const QStringList &lines, QString *error = nullptr);
// Reads through readTextFile: nothing (and error, when given, says why) for anything but a
// regular text file within the size bound.
std::optional<QStringList> readLinesFile(const QString &path, QString *error = nullptr);

} // namespace renzoku::platform
