// CRC-16/ARC: carry-less multiplication folding 64 bytes a step where the processor has it,
// else sixteen table lookups per sixteen bytes (slicing-by-16).
#include "codec.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define UNLHA_CRC_CLMUL 1
#endif

namespace unlha {
namespace {

using Tables = std::array<std::array<std::uint16_t, 256>, 16>;

// t[0] is the usual table for one byte. Each further table advances the previous one by a zero
// byte, so t[k][i] is the effect of byte i with k more bytes after it.
constexpr Tables makeTables()
{
    Tables t{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t c = static_cast<std::uint16_t>(i);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001) : static_cast<std::uint16_t>(c >> 1);
        t[0][i] = c;
    }
    for (unsigned i = 0; i < 256; ++i)
        for (unsigned k = 1; k < 16; ++k)
            t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr Tables kTables = makeTables();

std::uint16_t crc16Tables(std::uint16_t crc, const std::uint8_t *data, std::size_t n)
{
    const auto &t = kTables;
    while (n >= 16) {
        std::uint32_t a;
        std::uint32_t b;
        std::uint32_t c;
        std::uint32_t d;
        std::memcpy(&a, data, 4);
        std::memcpy(&b, data + 4, 4);
        std::memcpy(&c, data + 8, 4);
        std::memcpy(&d, data + 12, 4);
        if constexpr (std::endian::native == std::endian::big) {
            a = __builtin_bswap32(a);
            b = __builtin_bswap32(b);
            c = __builtin_bswap32(c);
            d = __builtin_bswap32(d);
        }
        a ^= crc;
        crc = static_cast<std::uint16_t>(
            t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][b & 0xFF] ^
            t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^
            t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^ t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^
            t[0][d >> 24]);
        data += 16;
        n -= 16;
    }
    while (n--)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ t[0][(crc ^ *data++) & 0xFF]);
    return crc;
}

#ifdef UNLHA_CRC_CLMUL

// The data as a polynomial over GF(2), first bit (bit 0 of the first byte) highest; the CRC is
// data * x^16 mod P, P = x^16 + x^15 + x^2 + 1. Folding replaces a 128-bit piece A that stands
// k bits before the end of what is folded by A * (x^k mod P), which leaves the CRC as it is.
// In the registers the bit order is reversed (bit 0 = highest power), so a carry-less product
// comes out one bit short: the constants are x^(k-1) mod P, bit-reversed into 64 bits.
constexpr std::uint64_t foldConstant(unsigned k)
{
    std::uint32_t r = 1; // x^0
    for (unsigned i = 0; i < k - 1; ++i) {
        r <<= 1;
        if (r & 0x10000)
            r ^= 0x18005;
    }
    std::uint64_t rev = 0;
    for (unsigned b = 0; b < 16; ++b)
        if (r & (1u << b))
            rev |= std::uint64_t{1} << (63 - b);
    return rev;
}

// Folds a (128 bits) forward over `bits` bits and adds it to b: the low half of a register
// holds the upper 64 coefficients.
[[gnu::target("pclmul,sse4.1")]] inline __m128i fold(__m128i a, __m128i k, __m128i b)
{
    const __m128i hi = _mm_clmulepi64_si128(a, k, 0x00); // low half of a, first constant
    const __m128i lo = _mm_clmulepi64_si128(a, k, 0x11); // high half of a, second constant
    return _mm_xor_si128(_mm_xor_si128(hi, lo), b);
}

// The constants that fold a 128-bit piece forward over k bits: its upper half stands k + 64 bits
// before the end.
inline __m128i foldBy(unsigned k)
{
    return _mm_set_epi64x(static_cast<long long>(foldConstant(k)), static_cast<long long>(foldConstant(k + 64)));
}

// The end of a fold over the bytes before `data`, whose state is a: the 16-byte pieces left
// fold into it; then what is left is the CRC of its 16 bytes followed by the rest.
[[gnu::target("pclmul,sse4.1")]] std::uint16_t finishFolds(__m128i a, const std::uint8_t *data, std::size_t n)
{
    const __m128i k1 = foldBy(128);
    while (n >= 16) {
        a = fold(a, k1, _mm_loadu_si128(reinterpret_cast<const __m128i *>(data)));
        data += 16;
        n -= 16;
    }
    std::uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(last), a);
    return crc16Tables(crc16Tables(0, last, 16), data, n);
}

[[gnu::target("pclmul,sse4.1")]] std::uint16_t crc16Clmul(std::uint16_t crc, const std::uint8_t *data, std::size_t n)
{
    const __m128i k4 = foldBy(512);
    const __m128i k1 = foldBy(128);
    const auto load = [](const std::uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); };
    // The initial value is added to the first 16 bits, as the byte-wise update does.
    __m128i a0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(crc));
    __m128i a1 = load(data + 16);
    __m128i a2 = load(data + 32);
    __m128i a3 = load(data + 48);
    data += 64;
    n -= 64;
    while (n >= 64) {
        a0 = fold(a0, k4, load(data));
        a1 = fold(a1, k4, load(data + 16));
        a2 = fold(a2, k4, load(data + 32));
        a3 = fold(a3, k4, load(data + 48));
        data += 64;
        n -= 64;
    }
    return finishFolds(fold(fold(fold(a0, k1, a1), k1, a2), k1, a3), data, n);
}

// fold() on both 128-bit lanes of a 256-bit register.
[[gnu::target("avx2,vpclmulqdq")]] inline __m256i fold2(__m256i a, __m256i k, __m256i b)
{
    const __m256i hi = _mm256_clmulepi64_epi128(a, k, 0x00);
    const __m256i lo = _mm256_clmulepi64_epi128(a, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(hi, lo), b);
}

[[gnu::target("avx2")]] inline __m256i load2(const std::uint8_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// The same over 256-bit registers where the processor has carry-less multiplication on them:
// 128 bytes a step, each 16-byte lane folded 1024 bits forward; the eight lanes then fold into
// one as above.
[[gnu::target("avx2,vpclmulqdq,pclmul,sse4.1")]] std::uint16_t crc16Wide(std::uint16_t crc, const std::uint8_t *data,
                                                                         std::size_t n)
{
    const auto c1024 = static_cast<long long>(foldConstant(1024));
    const auto c1088 = static_cast<long long>(foldConstant(1024 + 64));
    const __m256i k8 = _mm256_set_epi64x(c1024, c1088, c1024, c1088);
    __m256i a0 = _mm256_xor_si256(load2(data), _mm256_zextsi128_si256(_mm_cvtsi32_si128(crc)));
    __m256i a1 = load2(data + 32);
    __m256i a2 = load2(data + 64);
    __m256i a3 = load2(data + 96);
    data += 128;
    n -= 128;
    while (n >= 128) {
        a0 = fold2(a0, k8, load2(data));
        a1 = fold2(a1, k8, load2(data + 32));
        a2 = fold2(a2, k8, load2(data + 64));
        a3 = fold2(a3, k8, load2(data + 96));
        data += 128;
        n -= 128;
    }
    const __m128i k1 = foldBy(128);
    __m128i a = _mm256_castsi256_si128(a0);
    a = fold(a, k1, _mm256_extracti128_si256(a0, 1));
    for (const __m256i &r : {a1, a2, a3}) {
        a = fold(a, k1, _mm256_castsi256_si128(r));
        a = fold(a, k1, _mm256_extracti128_si256(r, 1));
    }
    return finishFolds(a, data, n);
}

#endif

} // namespace

std::uint16_t crc16(std::uint16_t crc, const std::uint8_t *data, std::size_t n)
{
#ifdef UNLHA_CRC_CLMUL
    static const bool clmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    static const bool wide = clmul && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
    if (n >= 256 && wide)
        return crc16Wide(crc, data, n);
    if (n >= 128 && clmul)
        return crc16Clmul(crc, data, n);
#endif
    return crc16Tables(crc, data, n);
}

// The register passes a zero byte as (c >> 8) ^ T[c & 0xFF], linear in c; n of them are that
// map to the n-th power, by squaring. Column i is the image of bit i.
Crc16Shift::Crc16Shift(std::uint64_t n)
{
    std::array<std::uint16_t, 16> step{};
    for (unsigned i = 0; i < 16; ++i) {
        const auto c = static_cast<std::uint16_t>(1u << i);
        step[i] = static_cast<std::uint16_t>((c >> 8) ^ kTables[0][c & 0xFF]);
        columns_[i] = c;
    }
    const auto apply = [](const std::array<std::uint16_t, 16> &m, std::uint16_t c) {
        std::uint16_t r = 0;
        for (unsigned i = 0; i < 16; ++i)
            if (c & (1u << i))
                r = static_cast<std::uint16_t>(r ^ m[i]);
        return r;
    };
    for (; n; n >>= 1) {
        if (n & 1)
            for (auto &col : columns_)
                col = apply(step, col);
        std::array<std::uint16_t, 16> twice{};
        for (unsigned i = 0; i < 16; ++i)
            twice[i] = apply(step, step[i]);
        step = twice;
    }
}

std::uint16_t Crc16Shift::operator()(std::uint16_t crc) const
{
    std::uint16_t r = 0;
    for (unsigned i = 0; i < 16; ++i)
        if (crc & (1u << i))
            r = static_cast<std::uint16_t>(r ^ columns_[i]);
    return r;
}

} // namespace unlha
