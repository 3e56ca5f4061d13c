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

enum class TextEncoding { Utf8, Cp932 };
// The encoding of text without a byte-order mark, decided on the whole text: bytes that are
// not UTF-8 are CP932; of the two readings of bytes that are both, the one holding what no
// text holds (controls, private use, unassigned code points, a broken CP932 character) loses;
// then UTF-8 wins when it holds a three- or four-byte sequence, or when its two-byte
// characters all sit in words (a Latin letter beside ASCII letters, three letters of one
// script); else CP932, so half-width katakana ("ﾃｽ" is the bytes of "ý") stay katakana.
TextEncoding detectEncoding(QByteArrayView bytes);
// Decodes text without a byte-order mark in the encoding detectEncoding gives; a name that
// is not UTF-8 keeps its bytes in a UTF-8 reading (fileNameFromBytes).
QString decodeUnmarked(const QByteArray &bytes);

// A text file of lines, each ending in CR LF: CP932 when every line can be represented,
// else UTF-8 with a byte-order mark, so that no name is damaged on its way to disk (a
// file name that is not UTF-8 keeps its own bytes there: fileNameToBytes).
QByteArray encodeLines(const QStringList &lines);
// Reads what encodeLines writes: a leading UTF-8 BOM means UTF-8; without one the whole
// text decides (detectEncoding). encodeLines writes CP932 without the mark only where
// detectEncoding reads it back as CP932.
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
