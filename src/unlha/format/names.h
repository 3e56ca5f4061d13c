// Member names: the code pages LHA archives store them in, and splitting stored paths.
//
// Archives from Japanese systems hold names in CP932 (Shift-JIS), where the second byte of a
// double-byte character may be 0x5C ('\'); such a byte is part of the character, never a
// separator. Conversions use glibc iconv ("CP932").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace unlha {

// CP932 bytes -> UTF-8. A byte sequence that is not CP932 becomes U+FFFD.
std::string cp932ToUtf8(std::string_view bytes);

// Bytes in a Windows code page (the 0x46 extended header: 932, 1252, 65001 = UTF-8, ...)
// -> UTF-8. 0 and code pages iconv does not know are taken as CP932.
std::string codePageToUtf8(std::string_view bytes, unsigned codePage);

struct Cp932Text {
    std::string bytes;
    bool exact = true; // false when some character was replaced by '_'
};
// UTF-8 -> CP932. A character that does not survive the round trip UTF-8 -> CP932 -> UTF-8
// unchanged (not in CP932, or mapped to a look-alike) becomes '_'.
Cp932Text utf8ToCp932(std::string_view utf8);

// One path component (a file or folder name) in the Shift-JIS field of a header. A name that
// CP932 cannot hold gets, besides its '_' characters, the suffix "~XXXX" (before the
// extension): four hex digits of the CRC-16 of the exact UTF-8 name. Readers that ignore the
// Unicode name headers (0x44, 0x45) then see a different file for each such name, and the
// same name always gets the same suffix. `bump` is added to the CRC: a writer whose archive
// already holds the fallback under another name takes the next free one.
Cp932Text cp932FallbackName(std::string_view utf8Component, std::uint16_t bump = 0);

// The key under which DOS and Windows readers see stored path bytes as one file: '\\' and 0xFF
// outside double-byte characters become '/', ASCII letters upper case.
std::string legacyPathKey(std::string_view bytes);

// UTF-8 <-> UTF-16LE bytes (the 0x44/0x45 extended headers). Invalid input becomes U+FFFD.
std::string utf8ToUtf16le(std::string_view utf8);
std::string utf16leToUtf8(std::string_view bytes);

// A file name from the file system as UTF-8: as it is when it is UTF-8, else as Shift-JIS
// (CP932, what old media carry) when every byte decodes so, else with U+FFFD for bad bytes.
std::string fileNameToUtf8(std::string_view bytes);

bool isValidUtf8(std::string_view text);
// Replaces invalid sequences by U+FFFD.
std::string sanitizeUtf8(std::string_view text);

// Splits stored path bytes into components at any of `separators`, stepping over CP932
// double-byte characters whole. Empty components are dropped.
std::vector<std::string> splitCp932Path(std::string_view bytes, std::string_view separators);
// The same for UTF-8 (or ASCII) bytes, where no separator byte can hide inside a character.
std::vector<std::string> splitPlainPath(std::string_view bytes, std::string_view separators);

// 0x81-0x9F and 0xE0-0xFC start a CP932 double-byte character.
inline bool isCp932LeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

inline bool isCp932TrailByte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

} // namespace unlha
