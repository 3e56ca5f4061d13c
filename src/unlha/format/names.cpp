#include "format/names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <iconv.h>
#include <stdexcept>

#include "codec/codec.h"

namespace unlha {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One iconv conversion descriptor, used by one thread at a time (iconv_t is not thread-safe).
class Iconv {
public:
    Iconv(const char *to, const char *from)
        : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    // Converts a whole input; false when iconv rejects it (invalid or unrepresentable).
    bool convert(std::string_view in, std::string &out)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.clear();
        char *src = const_cast<char *>(in.data());
        std::size_t srcLeft = in.size();
        char buf[256];
        while (srcLeft > 0) {
            char *dst = buf;
            std::size_t dstLeft = sizeof buf;
            std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG)
                return false;
        }
        char *dst = buf;
        std::size_t dstLeft = sizeof buf;
        if (iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1))
            return false;
        out.append(buf, static_cast<std::size_t>(dst - buf));
        return true;
    }

private:
    iconv_t cd_;
};

// The converters between CP932 and UTF-8, opened once per thread: a scan converts every
// member's name, and opening a descriptor costs more than converting a short name. Each
// conversion starts from the initial state, so a kept one converts as a new one would.
Iconv &fromCp932()
{
    thread_local Iconv cv("UTF-8", "CP932");
    return cv;
}

Iconv &toCp932()
{
    thread_local Iconv cv("CP932", "UTF-8");
    return cv;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 character at text[i]; returns its length (>= 1) and sets c
// (U+FFFD for an invalid sequence, which then counts one byte).
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t &c)
{
    auto b = static_cast<unsigned char>(text[i]);
    std::size_t len;
    char32_t min;
    if (b < 0x80) {
        c = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        c = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        c = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        c = b & 0x07;
        min = 0x10000;
    } else {
        c = kReplacement;
        return 1;
    }
    if (i + len > text.size()) {
        c = kReplacement;
        return 1;
    }
    for (std::size_t k = 1; k < len; ++k) {
        auto t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0) != 0x80) {
            c = kReplacement;
            return 1;
        }
        c = (c << 6) | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = kReplacement;
        return 1;
    }
    return len;
}

} // namespace

std::string codePageToUtf8(std::string_view bytes, unsigned codePage)
{
    if (codePage == 65001)
        return sanitizeUtf8(bytes);
    if (codePage != 0 && codePage != 932) {
        std::string name = "CP" + std::to_string(codePage), out;
        iconv_t probe = iconv_open("UTF-8", name.c_str());
        if (probe != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(probe);
            Iconv cv("UTF-8", name.c_str());
            if (cv.convert(bytes, out))
                return out;
        }
    }
    return cp932ToUtf8(bytes);
}

namespace {
// Whether iconv's CP932 reads every ASCII byte as itself (glibc's does), so that a name of
// ASCII bytes alone, as most are, needs no conversion.
bool asciiReadsAsItself()
{
    static const bool same = [] {
        std::string ascii, out;
        for (int c = 0; c < 0x80; ++c)
            ascii += static_cast<char>(c);
        return fromCp932().convert(ascii, out) && out == ascii;
    }();
    return same;
}
} // namespace

std::string cp932ToUtf8(std::string_view bytes)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
        asciiReadsAsItself())
        return std::string(bytes);
    Iconv &cv = fromCp932();
    std::string out, piece;
    if (cv.convert(bytes, out))
        return out;
    // Convert character by character so that one bad byte costs one U+FFFD.
    out.clear();
    for (std::size_t i = 0; i < bytes.size();) {
        auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t len = (isCp932LeadByte(b) && i + 1 < bytes.size()) ? 2 : 1;
        if (cv.convert(bytes.substr(i, len), piece)) {
            out += piece;
            i += len;
        } else if (len == 2 && cv.convert(bytes.substr(i, 1), piece)) {
            out += piece;
            i += 1;
        } else {
            appendUtf8(out, kReplacement);
            i += 1;
        }
    }
    return out;
}

Cp932Text utf8ToCp932(std::string_view utf8)
{
    Iconv &to = toCp932();
    Iconv &back = fromCp932();
    Cp932Text result;
    std::string encoded, decoded;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c;
        std::size_t len = decodeUtf8(utf8, i, c);
        std::string_view ch = utf8.substr(i, len);
        i += len;
        if (c < 0x80) {
            result.bytes += static_cast<char>(c);
            continue;
        }
        if (c != kReplacement && to.convert(ch, encoded) && back.convert(encoded, decoded) && decoded == ch) {
            result.bytes += encoded;
        } else {
            result.bytes += '_';
            result.exact = false;
        }
    }
    return result;
}

Cp932Text cp932FallbackName(std::string_view utf8Component, std::uint16_t bump)
{
    Cp932Text t = utf8ToCp932(utf8Component);
    if (t.exact)
        return t;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(utf8Component.data());
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "~%04X",
                  static_cast<unsigned>(static_cast<std::uint16_t>(crc16(0, bytes, utf8Component.size()) + bump)));
    // Before the extension: the last '.' that neither starts the name nor sits inside a
    // double-byte character.
    std::size_t dot = std::string::npos;
    for (std::size_t i = 0; i < t.bytes.size(); ++i) {
        if (isCp932LeadByte(static_cast<unsigned char>(t.bytes[i])) && i + 1 < t.bytes.size())
            ++i;
        else if (t.bytes[i] == '.' && i > 0)
            dot = i;
    }
    t.bytes.insert(dot == std::string::npos ? t.bytes.size() : dot, suffix);
    return t;
}

std::string legacyPathKey(std::string_view bytes)
{
    std::string key(bytes);
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (isCp932LeadByte(c) && i + 1 < key.size())
            ++i;
        else if (c == '\\' || c == 0xFF)
            key[i] = '/';
        else if (c >= 'a' && c <= 'z')
            key[i] = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

std::string utf8ToUtf16le(std::string_view utf8)
{
    std::string out;
    auto put = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c;
        i += decodeUtf8(utf8, i, c);
        if (c >= 0x10000) {
            c -= 0x10000;
            put(0xD800 | (c >> 10));
            put(0xDC00 | (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

std::string utf16leToUtf8(std::string_view bytes)
{
    std::string out;
    std::size_t n = bytes.size() / 2;
    auto unit = [&bytes](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                     (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
    };
    for (std::size_t k = 0; k < n; ++k) {
        char32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < n && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    if (bytes.size() % 2)
        appendUtf8(out, kReplacement);
    return out;
}

std::string fileNameToUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    Iconv &cv = fromCp932();
    std::string out;
    if (cv.convert(bytes, out))
        return out;
    return sanitizeUtf8(bytes);
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        std::size_t len = decodeUtf8(text, i, c);
        if (c == kReplacement && len == 1)
            return false;
        i += len;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view text)
{
    if (isValidUtf8(text))
        return std::string(text);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        i += decodeUtf8(text, i, c);
        appendUtf8(out, c);
    }
    return out;
}

namespace {
std::vector<std::string> splitPath(std::string_view bytes, std::string_view separators, bool cp932)
{
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (cp932 && isCp932LeadByte(b) && i + 1 < bytes.size() &&
            isCp932TrailByte(static_cast<unsigned char>(bytes[i + 1]))) {
            current += bytes[i];
            current += bytes[++i];
        } else if (separators.find(static_cast<char>(b)) != std::string_view::npos) {
            if (!current.empty())
                parts.push_back(std::move(current));
            current.clear();
        } else {
            current += static_cast<char>(b);
        }
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}
} // namespace

std::vector<std::string> splitCp932Path(std::string_view bytes, std::string_view separators)
{
    return splitPath(bytes, separators, true);
}

std::vector<std::string> splitPlainPath(std::string_view bytes, std::string_view separators)
{
    return splitPath(bytes, separators, false);
}

} // namespace unlha
