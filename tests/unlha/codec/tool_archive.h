// A raw stream wrapped in a minimal archive for the independent LHA decoders, and running them.
#pragma once

#include "codec/codec.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace unlha::test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes &b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes &b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// One level-2 member named "data.bin" plus the end mark; just enough for a decoder.
inline Bytes wrapMember(std::string_view method, const Bytes &packed, std::uint64_t size, std::uint16_t crc)
{
    const std::string name = "data.bin";
    Bytes h;
    h.reserve(64 + name.size() + packed.size());
    put16(h, 0); // total size, set below
    h.insert(h.end(), method.begin(), method.end());
    put32(h, static_cast<std::uint32_t>(packed.size()));
    put32(h, static_cast<std::uint32_t>(size));
    put32(h, 1700000000);
    h.push_back(0x20);
    h.push_back(2);
    put16(h, crc);
    h.push_back('U');
    put16(h, 5); // ext 0x00: header CRC
    h.push_back(0x00);
    const std::size_t crcAt = h.size();
    put16(h, 0);
    put16(h, static_cast<unsigned>(3 + name.size())); // ext 0x01: name
    h.push_back(0x01);
    h.insert(h.end(), name.begin(), name.end());
    put16(h, 0);
    h[0] = static_cast<std::uint8_t>(h.size());
    h[1] = static_cast<std::uint8_t>(h.size() >> 8);
    const std::uint16_t hc = crc16(0, h.data(), h.size());
    h[crcAt] = static_cast<std::uint8_t>(hc);
    h[crcAt + 1] = static_cast<std::uint8_t>(hc >> 8);
    h.insert(h.end(), packed.begin(), packed.end());
    h.push_back(0);
    return h;
}

inline bool haveTool(const std::string &tool)
{
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline Bytes runAndCapture(const std::string &cmd)
{
    Bytes out;
    std::FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    std::uint8_t buf[65536];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        out.insert(out.end(), buf, buf + n);
    pclose(p);
    return out;
}

} // namespace unlha::test
