// CRC-32 of the ZIP format. Two ways, the same result:
// - slicing: sixteen tables derived at compile time from the polynomial fold sixteen input
//   bytes into the register per round instead of one. Table k maps a byte to its contribution
//   after k further zero bytes have passed through the register, so the CRC of a 16-byte
//   block is the xor of sixteen independent lookups. CRCTable (table 0) is the classic
//   byte-at-a-time table; the decryption's key update uses it too.
// - on x86-64 processors with carry-less multiplication (checked at run time), blocks of 64
//   bytes and more are folded with it, 64 bytes per round; the rest goes through the tables.
//
// Benchmark (64 MiB in memory, g++ 12 -O2, one core of the shared 2-core build machine, thread
// CPU time, best of 5): byte-at-a-time table 0.42 GB/s, slicing-by-16 3.1 GB/s, folding
// 13 GB/s; on the same machine zlib's crc32() 4.5-5.8 GB/s and libdeflate's 12-13.7 GB/s.
// bench/inflate_bench prints the same comparison (bench/README.md).
#include "unzip/crc32.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NOX_CRC_CLMUL 1
#include <immintrin.h>
#else
#define NOX_CRC_CLMUL 0
#endif

namespace {

constexpr uint32_t Polynomial = 0xEDB88320u; // reflected form of 0x04C11DB7
constexpr int Slices = 16;

using TSliceTables = std::array<std::array<uint32_t, 256>, Slices>;

constexpr TSliceTables MakeSliceTables() {
    TSliceTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ Polynomial : c >> 1;
        t[0][n] = c;
    }
    for (int k = 1; k < Slices; ++k) {
        for (uint32_t n = 0; n < 256; ++n)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
    return t;
}

alignas(64) constexpr TSliceTables SliceTables = MakeSliceTables();

// The first table must be the standard one: two well-known entries tie it to the format.
static_assert(SliceTables[0][1] == 0x77073096u && SliceTables[0][255] == 0x2D02EF8Du);

// Reads four bytes as a little-endian word; compilers turn this into one load on x86.
inline uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

alignas(64) const uint32_t CRCTable[256] = {
#define NOX_CRC_ROW(r)                                                                             \
    SliceTables[0][r + 0], SliceTables[0][r + 1], SliceTables[0][r + 2], SliceTables[0][r + 3],    \
        SliceTables[0][r + 4], SliceTables[0][r + 5], SliceTables[0][r + 6], SliceTables[0][r + 7]
    NOX_CRC_ROW(0),   NOX_CRC_ROW(8),   NOX_CRC_ROW(16),  NOX_CRC_ROW(24),  NOX_CRC_ROW(32),
    NOX_CRC_ROW(40),  NOX_CRC_ROW(48),  NOX_CRC_ROW(56),  NOX_CRC_ROW(64),  NOX_CRC_ROW(72),
    NOX_CRC_ROW(80),  NOX_CRC_ROW(88),  NOX_CRC_ROW(96),  NOX_CRC_ROW(104), NOX_CRC_ROW(112),
    NOX_CRC_ROW(120), NOX_CRC_ROW(128), NOX_CRC_ROW(136), NOX_CRC_ROW(144), NOX_CRC_ROW(152),
    NOX_CRC_ROW(160), NOX_CRC_ROW(168), NOX_CRC_ROW(176), NOX_CRC_ROW(184), NOX_CRC_ROW(192),
    NOX_CRC_ROW(200), NOX_CRC_ROW(208), NOX_CRC_ROW(216), NOX_CRC_ROW(224), NOX_CRC_ROW(232),
    NOX_CRC_ROW(240), NOX_CRC_ROW(248),
#undef NOX_CRC_ROW
};

namespace {

uint32_t SliceCRC32(uint32_t Register, const uint8_t* Buf, size_t N) {
    const auto& t = SliceTables;
    uint32_t c = Register;
    while (N >= 16) {
        const uint32_t a = Load32(Buf) ^ c;
        const uint32_t b = Load32(Buf + 4);
        const uint32_t d = Load32(Buf + 8);
        const uint32_t e = Load32(Buf + 12);
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
            t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
            t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^
            t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^ t[0][e >> 24];
        Buf += 16;
        N -= 16;
    }
    while (N-- > 0)
        c = t[0][(c ^ *Buf++) & 0xFF] ^ (c >> 8);
    return c;
}

#if NOX_CRC_CLMUL
// Folding with carry-less multiplication: four 16-byte lanes are multiplied forward by 512
// bits (x^(512±32) mod P in the reflected domain) and added to the next 64 bytes, so the
// register never waits for a table lookup. The lanes are then folded into one, and the CRC of
// that last 16-byte remainder, taken with the table from a zero register, is the CRC of all
// the data before it. The register is xored into the first four bytes beforehand, which is
// what running the data through a preset register amounts to.
__attribute__((target("pclmul"))) inline __m128i Fold(__m128i X, __m128i K, __m128i Next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(X, K, 0x00), _mm_clmulepi64_si128(X, K, 0x11)), Next);
}

__attribute__((target("pclmul"))) uint32_t FoldCRC32(uint32_t Register, const uint8_t* Buf,
                                                     size_t N) {
    auto load = [](const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    __m128i x0 = _mm_xor_si128(load(Buf), _mm_cvtsi32_si128(static_cast<int>(Register)));
    __m128i x1 = load(Buf + 16), x2 = load(Buf + 32), x3 = load(Buf + 48);
    Buf += 64;
    N -= 64;
    const __m128i by64 = _mm_set_epi64x(0x1C6E41596, 0x154442BD4);
    while (N >= 64) {
        x0 = Fold(x0, by64, load(Buf));
        x1 = Fold(x1, by64, load(Buf + 16));
        x2 = Fold(x2, by64, load(Buf + 32));
        x3 = Fold(x3, by64, load(Buf + 48));
        Buf += 64;
        N -= 64;
    }
    const __m128i by16 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);
    x0 = Fold(x0, by16, x1);
    x0 = Fold(x0, by16, x2);
    x0 = Fold(x0, by16, x3);
    while (N >= 16) {
        x0 = Fold(x0, by16, load(Buf));
        Buf += 16;
        N -= 16;
    }
    alignas(16) uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x0);
    return SliceCRC32(SliceCRC32(0, rest, 16), Buf, N);
}
#endif

} // namespace

uint32_t UpdateCRC32(uint32_t Register, const uint8_t* Buf, size_t N) {
#if NOX_CRC_CLMUL
    static const bool clmul = __builtin_cpu_supports("pclmul");
    if (N >= 64 && clmul) return FoldCRC32(Register, Buf, N);
#endif
    return SliceCRC32(Register, Buf, N);
}
