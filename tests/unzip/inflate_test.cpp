// Inflate (method 8) and the decoding tables it shares with explode.
//
// Hand-built streams are assembled field by field with TBitWriter and checked against zlib's
// raw inflate on the same bytes; the two rows where this decoder knowingly differs from zlib
// say why. Streams made by zlib at every level round-trip byte for byte at sizes around every
// buffer boundary. The order of chunk refills and window flushes — what the host and the
// progress events see — is compared with a byte-at-a-time replay built on the same tables.
#include "bitwriter.h"
#include "testutil.h"

#include "platform/host.h"
#include "platform/stream.h"
#include "unzip/component.h"
#include "unzip/context.h"
#include "unzip/decoders.h"
#include "unzip/decodetable.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- RFC 1951 constants, as the tests send them -------------------------------------------

const uint16_t LengthBase[31] = {3,  4,   5,   6,   7,   8,   9,   10, 11, 13, 15,
                                 17, 19,  23,  27,  31,  35,  43,  51, 59, 67, 83,
                                 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint16_t LengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,  2, 2,
                                  3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
const uint16_t DistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint16_t DistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

int LengthSymbol(int Length) {
    int s = 28;
    while (LengthBase[s] > Length)
        --s;
    return 257 + s;
}

int DistSymbol(int Distance) {
    int s = 29;
    while (DistBase[s] > Distance)
        --s;
    return s;
}

std::vector<uint8_t> FixedLitLengths() {
    std::vector<uint8_t> l(288, 8);
    std::fill(l.begin() + 144, l.begin() + 256, 9);
    std::fill(l.begin() + 256, l.begin() + 280, 7);
    return l;
}

// Canonical codes of RFC 1951 for a list of lengths (0: no code).
std::vector<uint32_t> Canonical(const std::vector<uint8_t>& Lengths) {
    uint32_t count[17] = {}, next[17] = {};
    for (uint8_t l : Lengths)
        ++count[l];
    count[0] = 0;
    uint32_t code = 0;
    for (int len = 1; len <= 16; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<uint32_t> codes(Lengths.size());
    for (size_t s = 0; s < Lengths.size(); ++s)
        if (Lengths[s] != 0) codes[s] = next[Lengths[s]]++;
    return codes;
}

// A coded block's two codes, to send symbols with.
struct TCodes {
    std::vector<uint8_t> Lit, Dist;
    std::vector<uint32_t> LitCode, DistCode;
    TCodes(std::vector<uint8_t> L, std::vector<uint8_t> D)
        : Lit(std::move(L)), Dist(std::move(D)), LitCode(Canonical(Lit)),
          DistCode(Canonical(Dist)) {}
    void Symbol(TBitWriter& W, int S) const { W.Code(LitCode[S], Lit[S]); }
    // A copy: length symbol and extra bits, distance symbol and extra bits.
    void Copy(TBitWriter& W, int Length, int Distance) const {
        const int ls = LengthSymbol(Length);
        Symbol(W, ls);
        W.Bits(Length - LengthBase[ls - 257], LengthExtra[ls - 257]);
        const int ds = DistSymbol(Distance);
        W.Code(DistCode[ds], Dist[ds]);
        W.Bits(Distance - DistBase[ds], DistExtra[ds]);
    }
};

const TCodes& Fixed() {
    static const TCodes fixed(FixedLitLengths(), std::vector<uint8_t>(30, 5));
    return fixed;
}

// One code-length symbol with its repeat field.
struct TLengthItem {
    int Symbol;
    uint32_t Extra = 0;
};

// Sends a dynamic block header: counts, the code-length code (given as 19 lengths in symbol
// order), then Items coded with it.
void DynamicHeader(TBitWriter& W, bool Last, int NumLit, int NumDist,
                   const std::vector<uint8_t>& CodeLengthLengths,
                   const std::vector<TLengthItem>& Items) {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    W.Bits(Last ? 1 : 0, 1);                        // BFINAL
    W.Bits(2, 2);                                   // BTYPE: dynamic codes
    W.Bits(static_cast<uint32_t>(NumLit - 257), 5); // HLIT
    W.Bits(static_cast<uint32_t>(NumDist - 1), 5);  // HDIST
    W.Bits(19 - 4, 4);                              // HCLEN: all 19 code-length lengths follow
    for (int s : order)
        W.Bits(CodeLengthLengths[s], 3);
    const std::vector<uint32_t> cl = Canonical(CodeLengthLengths);
    for (const TLengthItem& item : Items) {
        W.Code(cl[item.Symbol], CodeLengthLengths[item.Symbol]);
        if (item.Symbol == 16) W.Bits(item.Extra, 2);
        if (item.Symbol == 17) W.Bits(item.Extra, 3);
        if (item.Symbol == 18) W.Bits(item.Extra, 7);
    }
}

// Code-length code giving each of the lengths 0-15 four bits, and no repeats.
const std::vector<uint8_t> FlatCodeLengths = [] {
    std::vector<uint8_t> l(19, 0);
    std::fill(l.begin(), l.begin() + 16, 4);
    return l;
}();

// A dynamic block header sending the codes' lengths one by one.
void DynamicHeader(TBitWriter& W, bool Last, const TCodes& C) {
    std::vector<TLengthItem> items;
    for (uint8_t l : C.Lit)
        items.push_back({l});
    for (uint8_t l : C.Dist)
        items.push_back({l});
    DynamicHeader(W, Last, static_cast<int>(C.Lit.size()), static_cast<int>(C.Dist.size()),
                  FlatCodeLengths, items);
}

// Lengths with the given symbols set.
std::vector<uint8_t> Lengths(size_t Count, std::initializer_list<std::pair<int, int>> Set) {
    std::vector<uint8_t> l(Count, 0);
    for (auto [s, len] : Set)
        l[static_cast<size_t>(s)] = static_cast<uint8_t>(len);
    return l;
}

// ---- zlib as the independent decoder and as the encoder ----------------------------------

struct TZlibResult {
    bool Ok = false; // reached the end of the last block
    std::string Output;
};

TZlibResult ZlibInflate(const std::string& In) {
    z_stream z{};
    inflateInit2(&z, -15);
    std::string in = In;
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    TZlibResult r;
    char buf[65536];
    int status;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        status = inflate(&z, Z_NO_FLUSH);
        r.Output.append(buf, sizeof buf - z.avail_out);
    } while (status == Z_OK && (z.avail_out == 0 || z.avail_in > 0));
    r.Ok = status == Z_STREAM_END;
    inflateEnd(&z);
    return r;
}

std::string ZlibDeflate(const std::string& In, int Level, int Strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    deflateInit2(&z, Level, Z_DEFLATED, -15, 8, Strategy);
    std::string in = In;
    std::string out(deflateBound(&z, static_cast<uLong>(in.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// ---- Running the engine's decoder -------------------------------------------------------

struct TRun {
    std::string Output;      // bytes that reached the output stream
    uint32_t Crc = 0;        // the CRC of those bytes, as the component computed it
    std::vector<int> Events; // OnFilePercentDone
    std::string Order;       // R: a chunk refill (host message processing), F: a flushed buffer
    int32_t CompLeft = 0;
    std::string Escaped; // message of an exception that left Inflate
};

// Inflates Archive as an entry of CompressedSize bytes (the archive may hold fewer or more)
// that claims UncompressedSize bytes. WorkArea starts filled with 0xA5, standing in for the
// window an earlier entry left.
TRun RunInflate(const std::string& Archive, int32_t CompressedSize, int32_t UncompressedSize) {
    TRun run;
    TZipExtractor zip;
    zip.FCurrentEntry.CompressionMethod = 8;
    zip.FCurrentEntry.CompressedSize = CompressedSize;
    zip.FCurrentEntry.UncompressedSize = UncompressedSize;
    zip.OnFilePercentDone = [&](TZipExtractor&, int32_t P) {
        run.Events.push_back(P);
        run.Order += 'F';
    };
    const auto saved = platform::Host().ProcessMessages;
    platform::Host().ProcessMessages = [&] { run.Order += 'R'; };
    TUnZipContext context(zip);
    std::memset(context.WorkArea.get(), 0xA5, WorkAreaSize);
    TMemoryStream input(Archive);
    TMemoryStream output;
    context.ArchiveStream = &input;
    context.OutStream = &output;
    context.ResetForEntry();
    try {
        Inflate(context);
    } catch (const Exception& e) {
        run.Escaped = e.Message();
    }
    platform::Host().ProcessMessages = saved;
    run.Output = output.Data();
    run.Crc = ~zip.FRunningCRC;
    run.CompLeft = context.CompLeft;
    return run;
}

TRun RunInflate(const std::string& Stream, int32_t UncompressedSize) {
    return RunInflate(Stream, static_cast<int32_t>(Stream.size()), UncompressedSize);
}

// Data that deflate compresses moderately: text-like runs, random stretches, and copies of
// earlier stretches from up to 32,768 bytes back, some of them placed so that their source
// crosses the end of the decoder's window ring.
std::string MakeData(size_t N, uint32_t Seed) {
    std::mt19937 rng(Seed);
    static const char* words[] = {"inflate ", "window ",   "the ",     "block ", "code ",
                                  "length ",  "distance ", "literal ", "\n",     "zip "};
    std::string s;
    s.reserve(N + 300);
    while (s.size() < N) {
        switch (rng() % 4) {
        case 0:
            for (int i = 0; i < 20; ++i)
                s += words[rng() % 10];
            break;
        case 1:
            for (int i = 0, n = 1 + static_cast<int>(rng() % 300); i < n; ++i)
                s += static_cast<char>(rng());
            break;
        default:
            if (s.size() > 300) {
                const size_t back = 1 + rng() % std::min<size_t>(s.size() - 1, 32768);
                const size_t len = 3 + rng() % 280;
                const size_t from = s.size() - back;
                for (size_t i = 0; i < len; ++i)
                    s += s[from + i];
            }
        }
    }
    s.resize(N);
    // Bytes 32,600-33,000 again at 60,000: their source in the ring runs over its end.
    if (N >= 60400) s.replace(60000, 400, s.substr(32600, 400));
    return s;
}

// ---- Byte-at-a-time replay --------------------------------------------------------------

// Replays one coded block the way a reader fetching one byte per need would, with the lookup
// widths of BuildDecodeTable's tables, and returns where chunk refills (R, the first byte of
// every 32,768) and window flushes (F, every 32,768 output bytes and the rest at the end) fall.
// HeaderBits are skipped: the block starts near the stream's beginning, far from a refill.
std::string ReplayOrder(const std::string& Stream, int HeaderBits, const TCodes& Codes) {
    TDecodeEntry* lit = nullptr;
    TDecodeEntry* dist = nullptr;
    int lb = Codes.Lit.size() == 288 ? 7 : 9;
    int db = Codes.Lit.size() == 288 ? 5 : 6;
    BuildDecodeTable(Codes.Lit.data(), static_cast<int>(Codes.Lit.size()), 257, LengthBase,
                     LengthExtra, lit, lb);
    BuildDecodeTable(Codes.Dist.data(), static_cast<int>(Codes.Dist.size()), 0, DistBase, DistExtra,
                     dist, db);
    // The first byte is fetched through a refill; the header is skipped as whole bytes and
    // the bits of a partial byte taken as the reader would.
    std::string order = "R";
    size_t fetched = static_cast<size_t>(HeaderBits / 8);
    uint64_t b = 0;
    int k = 0;
    uint8_t last = 0;
    auto need = [&](int n) {
        while (k < n) {
            // Past the data the reader feeds the last byte again, without a refill.
            if (fetched < Stream.size()) {
                if (fetched % 32768 == 0 && fetched != 0) order += 'R';
                last = static_cast<uint8_t>(Stream[fetched++]);
            }
            b |= static_cast<uint64_t>(last) << k;
            k += 8;
        }
    };
    auto dump = [&](int n) {
        b >>= n;
        k -= n;
    };
    need(HeaderBits % 8);
    dump(HeaderBits % 8);
    auto lookup = [&](const TDecodeEntry* t, int bits) {
        need(bits);
        const TDecodeEntry* e = t + (b & MaskBits[bits]);
        while (e->Op > 16) {
            dump(e->Bits);
            const int x = e->Op - 16;
            need(x);
            e = e->SubTable + (b & MaskBits[x]);
        }
        dump(e->Bits);
        return e;
    };
    size_t out = 0;
    for (;;) {
        const TDecodeEntry* e = lookup(lit, lb);
        if (e->Op == 15) break;
        size_t n = 1;
        if (e->Op != 16) {
            need(e->Op);
            n = e->Value + (b & MaskBits[e->Op]);
            dump(e->Op);
            const TDecodeEntry* d = lookup(dist, db);
            need(d->Op);
            dump(d->Op);
        }
        for (size_t i = 0; i < n; ++i)
            if (++out % 32768 == 0) order += 'F';
    }
    if (out % 32768 != 0) order += 'F';
    FreeDecodeTables(lit);
    FreeDecodeTables(dist);
    return order;
}

// A random complete code over Count symbols, Used of them with codes (Must among them), no
// code longer than MaxLength: leaves of a random binary tree.
std::vector<uint8_t> RandomCode(std::mt19937& Rng, int Count, int Used, int MaxLength, int Must) {
    std::vector<int> depth{0};
    while (static_cast<int>(depth.size()) < Used) {
        const size_t i = Rng() % depth.size();
        if (depth[i] >= MaxLength) continue;
        const int d = ++depth[i];
        depth.push_back(d);
    }
    std::vector<int> symbols(static_cast<size_t>(Count));
    for (int s = 0; s < Count; ++s)
        symbols[static_cast<size_t>(s)] = s;
    std::shuffle(symbols.begin(), symbols.end(), Rng);
    if (Must >= 0) std::iter_swap(symbols.begin(), std::find(symbols.begin(), symbols.end(), Must));
    std::vector<uint8_t> lengths(static_cast<size_t>(Count), 0);
    for (size_t i = 0; i < depth.size(); ++i)
        lengths[static_cast<size_t>(symbols[i])] = static_cast<uint8_t>(depth[i]);
    return lengths;
}

} // namespace

// ---- Decoding tables ------------------------------------------------------------------------

TEST(DecodeTable, Results) {
    struct Row {
        const char* What;
        std::vector<uint8_t> Lengths;
        int LookupIn;
        int Result;
        int LookupOut;
        bool Built;
    };
    const Row rows[] = {
        {"no codes: an empty table, accepted", {0, 0, 0}, 9, 0, 0, false},
        {"complete; the width is clamped to the longest code", {1, 2, 3, 3}, 9, 0, 3, true},
        {"complete; the width is raised to the shortest code",
         {3, 3, 3, 3, 3, 3, 3, 3},
         1,
         0,
         3,
         true},
        {"incomplete: tables built, reported", {1, 2}, 9, 1, 2, true},
        {"a single one-bit code counts as complete", {0, 1, 0}, 9, 0, 1, true},
        {"a single two-bit code is incomplete", {0, 2}, 9, 1, 2, true},
        {"over-subscribed: nothing built", {1, 1, 1}, 9, 2, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        TDecodeEntry* t = nullptr;
        int bits = row.LookupIn;
        const int r =
            BuildDecodeTable(row.Lengths.data(), static_cast<int>(row.Lengths.size()),
                             static_cast<int>(row.Lengths.size()), nullptr, nullptr, t, bits);
        EXPECT_EQ(r, row.Result);
        if (row.Result != 2) {
            EXPECT_EQ(bits, row.LookupOut);
        }
        EXPECT_EQ(t != nullptr, row.Built);
        FreeDecodeTables(t);
        EXPECT_EQ(t, nullptr);
    }
    TDecodeEntry* none = nullptr;
    FreeDecodeTables(none); // an empty handle is accepted
}

TEST(DecodeTable, EveryCodeDecodesToItsSymbol) {
    // Random complete codes of up to 15 and 16 bits, decoded through every root width: each
    // symbol's canonical code, sent first bit first, must reach the symbol and consume exactly
    // its length; symbols from SimpleCount on carry their base and extra bits.
    std::mt19937 rng(7);
    std::vector<uint16_t> bases(288), extras(288);
    for (int i = 0; i < 288; ++i) {
        bases[static_cast<size_t>(i)] = static_cast<uint16_t>(1000 + i);
        extras[static_cast<size_t>(i)] = static_cast<uint16_t>(i % 14);
    }
    for (int round = 0; round < 40; ++round) {
        const int count = round % 2 ? 288 : 30;
        const int maxLength = round % 4 < 2 ? 15 : 16;
        const int simple = count == 288 ? 257 : 0;
        const std::vector<uint8_t> lengths =
            RandomCode(rng, count, 2 + static_cast<int>(rng() % (count - 1)), maxLength, -1);
        const std::vector<uint32_t> codes = Canonical(lengths);
        for (int width = 1; width <= 12; ++width) {
            SCOPED_TRACE("round " + std::to_string(round) + ", width " + std::to_string(width));
            TDecodeEntry* t = nullptr;
            int bits = width;
            ASSERT_EQ(BuildDecodeTable(lengths.data(), count, simple, bases.data(), extras.data(),
                                       t, bits),
                      0);
            for (int s = 0; s < count; ++s) {
                const int len = lengths[static_cast<size_t>(s)];
                if (len == 0) continue;
                // The code first bit first, followed by ones that must not matter.
                uint32_t stream = 0;
                for (int i = 0; i < len; ++i)
                    stream |= ((codes[static_cast<size_t>(s)] >> (len - 1 - i)) & 1) << i;
                stream |= ~0u << len;
                const TDecodeEntry* e = t + (stream & MaskBits[bits]);
                int used = 0;
                while (e->Op > 16 && e->Op != 99) {
                    used += e->Bits;
                    const int x = e->Op - 16;
                    e = e->SubTable + ((stream >> used) & MaskBits[x]);
                }
                used += e->Bits;
                ASSERT_EQ(used, len) << "symbol " << s;
                if (s < simple) {
                    ASSERT_EQ(e->Op, s < 256 ? 16 : 15) << "symbol " << s;
                    ASSERT_EQ(e->Value, s);
                } else {
                    ASSERT_EQ(e->Op, extras[static_cast<size_t>(s - simple)]) << "symbol " << s;
                    ASSERT_EQ(e->Value, bases[static_cast<size_t>(s - simple)]);
                }
            }
            FreeDecodeTables(t);
        }
    }
}

TEST(DecodeTable, LengthsThatJumpStayInsideTheTables) {
    // One code of 1 bit and one of 13, looked up 6 bits at a time: incomplete, and the jump
    // from 1 to 13 bits spans more than one sub-table level. Every 13-bit pattern must end on
    // the symbol or on an invalid slot, inside memory the build owns.
    const std::vector<uint8_t> lengths = Lengths(30, {{3, 1}, {20, 13}});
    TDecodeEntry* t = nullptr;
    int bits = 6;
    EXPECT_EQ(BuildDecodeTable(lengths.data(), 30, 0, DistBase, DistExtra, t, bits), 1);
    ASSERT_NE(t, nullptr);
    int found = 0;
    for (uint32_t pattern = 0; pattern < (1u << 15); ++pattern) {
        const TDecodeEntry* e = t + (pattern & MaskBits[bits]);
        int used = 0;
        while (e->Op > 16 && e->Op != 99) {
            used += e->Bits;
            e = e->SubTable + ((pattern >> used) & MaskBits[e->Op - 16]);
        }
        if (e->Op != 99 && e->Value == DistBase[20]) ++found;
    }
    EXPECT_GT(found, 0);
    FreeDecodeTables(t);
}

// ---- Hand-built streams -----------------------------------------------------------------

TEST(Inflate, HandBuiltStreams) {
    struct Row {
        const char* What;
        std::function<void(TBitWriter&)> Write;
        bool Ok;                           // decoded to the end of the last block
        std::string Expected;              // when Ok
        const char* ZlibDiffers = nullptr; // why zlib's verdict differs, when it does
    };
    const TCodes& fixed = Fixed();
    const std::vector<Row> rows = {
        {"final stored block of length 0",
         [](TBitWriter& w) {
             w.Bits(1, 1).Bits(0, 2);        // BFINAL, BTYPE stored
             w.Bits(0, 5);                   // to the byte boundary
             w.Bits(0, 16).Bits(0xFFFF, 16); // LEN, NLEN
         },
         true, ""},
        {"non-final stored block, then a final fixed one",
         [&](TBitWriter& w) {
             w.Bits(0, 1).Bits(0, 2).Bits(0, 5); // not last, stored, padding
             w.Bits(2, 16).Bits(0xFFFD, 16);     // LEN 2, NLEN
             w.Bytes("ab");
             w.Bits(1, 1).Bits(1, 2); // BFINAL, BTYPE fixed
             fixed.Symbol(w, 'c');
             fixed.Symbol(w, 256); // end of block
         },
         true, "abc"},
        {"stored length whose complement does not match",
         [](TBitWriter& w) {
             w.Bits(1, 1).Bits(0, 2).Bits(0, 5);
             w.Bits(5, 16).Bits(0xFFFB, 16); // NLEN of 4, not 5
             w.Bytes("hello");
         },
         false, ""},
        {"block type 3", [](TBitWriter& w) { w.Bits(1, 1).Bits(3, 2).Bits(0, 29); }, false, ""},
        {"287 literal/length codes",
         [](TBitWriter& w) {
             w.Bits(1, 1).Bits(2, 2).Bits(30, 5).Bits(0, 5).Bits(15, 4).Bits(0, 60);
         },
         false, ""},
        {"288 literal/length codes",
         [](TBitWriter& w) {
             w.Bits(1, 1).Bits(2, 2).Bits(31, 5).Bits(0, 5).Bits(15, 4).Bits(0, 60);
         },
         false, ""},
        {"31 distance codes",
         [](TBitWriter& w) {
             w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(30, 5).Bits(15, 4).Bits(0, 60);
         },
         false, ""},
        {"32 distance codes",
         [](TBitWriter& w) {
             w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(31, 5).Bits(15, 4).Bits(0, 60);
         },
         false, ""},
        {"a first code-length symbol 16 repeats length 0",
         [](TBitWriter& w) {
             // Code-length code: lengths 0-14 four bits, 15 and 16 five bits.
             std::vector<uint8_t> cl(19, 0);
             std::fill(cl.begin(), cl.begin() + 15, 4);
             cl[15] = cl[16] = 5;
             std::vector<TLengthItem> items = {{16, 0}}; // literals 0-2: three times "previous"
             for (int s = 3; s < 257; ++s)
                 items.push_back({s == 'A' || s == 256 ? 1 : 0});
             items.push_back({1}); // the one distance code
             DynamicHeader(w, true, 257, 1, cl, items);
             const TCodes c(Lengths(257, {{'A', 1}, {256, 1}}), Lengths(1, {{0, 1}}));
             c.Symbol(w, 'A');
             c.Symbol(w, 'A');
             c.Symbol(w, 256);
         },
         true, "AA", "zlib refuses a repeat with no length before it"},
        {"a distance code of one one-bit code",
         [](TBitWriter& w) {
             const TCodes c(Lengths(258, {{'a', 1}, {256, 2}, {257, 2}}), Lengths(1, {{0, 1}}));
             DynamicHeader(w, true, c);
             c.Symbol(w, 'a');
             c.Copy(w, 3, 1);
             c.Symbol(w, 256);
         },
         true, "aaaa"},
        {"no distance codes, literals only",
         [](TBitWriter& w) {
             const TCodes c(Lengths(257, {{'a', 1}, {256, 1}}), Lengths(1, {}));
             DynamicHeader(w, true, c);
             c.Symbol(w, 'a');
             c.Symbol(w, 'a');
             c.Symbol(w, 256);
         },
         true, "aa"},
        {"no distance codes, and a length symbol",
         [](TBitWriter& w) {
             const TCodes c(Lengths(258, {{'a', 1}, {256, 2}, {257, 2}}), Lengths(1, {}));
             DynamicHeader(w, true, c);
             c.Symbol(w, 'a');
             c.Symbol(w, 257);
             w.Bits(0, 5); // what a distance code would have been
             c.Symbol(w, 256);
         },
         false, ""},
        {"length 258 at distance 1 repeats one byte",
         [&](TBitWriter& w) {
             w.Bits(1, 1).Bits(1, 2);
             fixed.Symbol(w, 'z');
             fixed.Copy(w, 258, 1);
             fixed.Symbol(w, 256);
         },
         true, std::string(259, 'z')},
        {"bytes after the final block do not matter",
         [&](TBitWriter& w) {
             w.Bits(1, 1).Bits(1, 2);
             fixed.Symbol(w, 'q');
             fixed.Symbol(w, 256);
             w.Bits(0, 6); // to the byte boundary
             w.Bytes(std::string("\xFF\x00 trailing junk", 16));
         },
         true, "q"},
        {"fixed literal/length symbol 286",
         [&](TBitWriter& w) {
             w.Bits(1, 1).Bits(1, 2);
             fixed.Symbol(w, 'q');
             fixed.Symbol(w, 286);
             fixed.Symbol(w, 256);
         },
         false, ""},
        {"fixed distance symbol 30",
         [&](TBitWriter& w) {
             w.Bits(1, 1).Bits(1, 2);
             fixed.Symbol(w, 'q');
             fixed.Symbol(w, 257); // length 3
             w.Code(30, 5);        // distance symbol 30
             fixed.Symbol(w, 256);
         },
         false, ""},
        {"incomplete literal/length code",
         [](TBitWriter& w) {
             const TCodes c(Lengths(257, {{'a', 1}, {256, 2}}), Lengths(1, {{0, 1}}));
             DynamicHeader(w, true, c);
             c.Symbol(w, 'a');
             c.Symbol(w, 256);
         },
         false, ""},
        {"over-subscribed literal/length code",
         [](TBitWriter& w) {
             const TCodes c(Lengths(257, {{'a', 1}, {'b', 1}, {256, 1}}), Lengths(1, {{0, 1}}));
             DynamicHeader(w, true, c);
             w.Bits(0, 8);
         },
         false, ""},
        {"incomplete code-length code",
         [](TBitWriter& w) {
             std::vector<uint8_t> cl(19, 0);
             cl[0] = 1;
             cl[1] = 2; // one two-bit pattern left free
             DynamicHeader(w, true, 257, 1, cl, {{1}, {1}});
             w.Bits(0, 16);
         },
         false, ""},
        {"code-length repeat running past the end",
         [](TBitWriter& w) {
             std::vector<uint8_t> cl(19, 0);
             std::fill(cl.begin(), cl.begin() + 15, 4);
             cl[15] = cl[18] = 5;
             // 257 + 1 lengths: 1 then 138 + 138 zeros, which leave no room for the last 20.
             DynamicHeader(w, true, 257, 1, cl, {{1}, {18, 127}, {18, 127}, {1}, {18, 127}});
             w.Bits(0, 16);
         },
         false, ""},
        {"literal/length code without end of block runs until the data ends",
         [](TBitWriter& w) {
             const TCodes c(Lengths(257, {{'a', 1}, {'b', 1}}), Lengths(1, {{0, 1}}));
             DynamicHeader(w, true, c);
             for (int i = 0; i < 40; ++i)
                 c.Symbol(w, i % 3 ? 'a' : 'b');
         },
         false, ""},
        {"a distance before the entry's first byte reads the window left behind",
         [&](TBitWriter& w) {
             w.Bits(1, 1).Bits(1, 2);
             fixed.Copy(w, 3, 2); // the last two bytes of the previous window, and one again
             fixed.Symbol(w, 256);
         },
         true, "\xA5\xA5\xA5", "zlib refuses a distance beyond the data it has"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        TBitWriter w;
        row.Write(w);
        const std::string stream = w.Data();
        const TRun run =
            RunInflate(stream, row.Ok ? static_cast<int32_t>(row.Expected.size()) : 1 << 20);
        EXPECT_EQ(run.Escaped, "");
        if (row.Ok) {
            EXPECT_EQ(run.Output, row.Expected);
            EXPECT_EQ(run.Crc, testutil::Crc32(row.Expected));
        } else {
            EXPECT_EQ(run.Output, "") << "a failed entry is not flushed";
        }
        const TZlibResult z = ZlibInflate(stream);
        if (row.ZlibDiffers == nullptr) {
            EXPECT_EQ(z.Ok, row.Ok) << "zlib's verdict";
            if (row.Ok) {
                EXPECT_EQ(z.Output, row.Expected);
            }
        } else {
            EXPECT_FALSE(z.Ok) << row.ZlibDiffers;
        }
    }
}

TEST(Inflate, CopiesAcrossTheWindowEnd) {
    // 32,766 literals, then one copy of 10 bytes at distance 1 that fills the window and goes
    // on at its start, and one at distance 32,768 whose source begins just before the end.
    const TCodes& fixed = Fixed();
    TBitWriter w;
    w.Bits(1, 1).Bits(1, 2);
    std::string expected;
    for (int i = 0; i < 32766; ++i) {
        const int c = (i * 7) % 143;
        fixed.Symbol(w, c);
        expected += static_cast<char>(c);
    }
    fixed.Copy(w, 10, 1);
    expected += std::string(10, expected.back());
    fixed.Copy(w, 20, 32768);
    expected += expected.substr(expected.size() - 32768, 20);
    fixed.Symbol(w, 256);
    const TRun run = RunInflate(w.Data(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(run.Output, expected);
    EXPECT_EQ(run.Events, (std::vector<int>{100, 100}));
    EXPECT_EQ(ZlibInflate(w.Data()).Output, expected);
}

// ---- Streams made by zlib ---------------------------------------------------------------

TEST(Inflate, ZlibStreamsRoundTrip) {
    const size_t sizes[] = {0, 1, 32767, 32768, 32769, 65536, 131071, 131072, 131073, 262144};
    struct Mode {
        int Level;
        int Strategy;
    };
    std::vector<Mode> modes;
    for (int level = 0; level <= 9; ++level)
        modes.push_back({level, Z_DEFAULT_STRATEGY});
    modes.push_back({6, Z_FIXED});
    modes.push_back({6, Z_RLE});
    modes.push_back({6, Z_HUFFMAN_ONLY});
    for (size_t size : sizes) {
        const std::string data = MakeData(size, static_cast<uint32_t>(size));
        for (const Mode& m : modes) {
            SCOPED_TRACE("size " + std::to_string(size) + ", level " + std::to_string(m.Level) +
                         ", strategy " + std::to_string(m.Strategy));
            const std::string stream = ZlibDeflate(data, m.Level, m.Strategy);
            const TRun run = RunInflate(stream, static_cast<int32_t>(size));
            ASSERT_EQ(run.Escaped, "");
            ASSERT_TRUE(run.Output == data) << "output differs";
            EXPECT_EQ(run.Crc, testutil::Crc32(data));
            // One event per full buffer and one for the rest; the last is always 100.
            EXPECT_EQ(run.Events.size(), (size + 32767) / 32768);
            if (size > 0) {
                EXPECT_EQ(run.Events.back(), 100);
            }
            EXPECT_GE(run.CompLeft, -2) << "read more than a last lookup needs";
        }
    }
}

// ---- What the host and the events see ---------------------------------------------------

TEST(Inflate, RefillsAndFlushesComeInTheByteReadersOrder) {
    // Fixed blocks of eight-bit literals move input and output at the same pace, so a chunk
    // refill and a window flush fall within a few bits of each other. Leading nine-bit
    // literals delay the output by one bit each, leading three-byte copies advance it by 12;
    // together they put the two events in every order around both boundaries.
    const TCodes& fixed = Fixed();
    for (int slow = 0; slow <= 16; ++slow) {
        for (int fast = 0; fast <= 4; ++fast) {
            SCOPED_TRACE("nine-bit literals " + std::to_string(slow) + ", copies " +
                         std::to_string(fast));
            TBitWriter w;
            w.Bits(1, 1).Bits(1, 2);
            std::string expected;
            for (int i = 0; i < slow; ++i) {
                fixed.Symbol(w, 144 + i);
                expected += static_cast<char>(144 + i);
            }
            fixed.Symbol(w, 'x');
            expected += 'x';
            for (int i = 0; i < fast; ++i) {
                fixed.Copy(w, 3, 1);
                expected += "xxx";
            }
            while (expected.size() < 70000) {
                const int c = static_cast<int>(expected.size() * 31 % 143);
                fixed.Symbol(w, c);
                expected += static_cast<char>(c);
            }
            fixed.Symbol(w, 256);
            const std::string stream = w.Data();
            const TRun run = RunInflate(stream, static_cast<int32_t>(expected.size()));
            ASSERT_TRUE(run.Output == expected);
            EXPECT_EQ(run.Order, ReplayOrder(stream, 3, fixed));
        }
    }

    // Dynamic blocks with random codes (sub-tables included) and random copies.
    std::mt19937 rng(11);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("dynamic round " + std::to_string(round));
        const TCodes codes(RandomCode(rng, 286, 60 + static_cast<int>(rng() % 200), 15, 256),
                           RandomCode(rng, 30, 2 + static_cast<int>(rng() % 28), 15, -1));
        TBitWriter w;
        DynamicHeader(w, true, codes);
        const int headerBits = 3 + 5 + 5 + 4 + 19 * 3 + 4 * (286 + 30);
        if (std::none_of(codes.Lit.begin(), codes.Lit.begin() + 256,
                         [](uint8_t l) { return l != 0; }))
            continue;
        std::vector<int> literals, lengthSyms, distSyms;
        for (int s = 0; s < 286; ++s) {
            if (codes.Lit[static_cast<size_t>(s)] == 0) continue;
            if (s < 256) literals.push_back(s);
            if (s > 256) lengthSyms.push_back(s);
        }
        for (int s = 0; s < 30; ++s)
            if (codes.Dist[static_cast<size_t>(s)] != 0) distSyms.push_back(s);
        std::string expected;
        while (expected.size() < 150000) {
            if (!literals.empty() &&
                (rng() % 4 != 0 || lengthSyms.empty() || expected.size() < 40000)) {
                const int s = literals[rng() % literals.size()];
                codes.Symbol(w, s);
                expected += static_cast<char>(s);
                continue;
            }
            const int ls = lengthSyms[rng() % lengthSyms.size()];
            // 258 is sent as symbol 285, not as 284 with all extra bits set.
            const uint32_t extras = (1u << LengthExtra[ls - 257]) - (ls == 284 ? 1 : 0);
            const int length = LengthBase[ls - 257] + static_cast<int>(rng() % extras);
            const int ds = distSyms[rng() % distSyms.size()];
            const int distance = DistBase[ds] + static_cast<int>(rng() % (1u << DistExtra[ds]));
            codes.Copy(w, length, distance);
            for (int i = 0; i < length; ++i)
                expected += expected[expected.size() - static_cast<size_t>(distance)];
        }
        codes.Symbol(w, 256);
        const std::string stream = w.Data();
        const TRun run = RunInflate(stream, static_cast<int32_t>(expected.size()));
        ASSERT_TRUE(run.Output == expected);
        ASSERT_TRUE(ZlibInflate(stream).Output == expected);
        EXPECT_EQ(run.Order, ReplayOrder(stream, headerBits, codes));
    }
}

// ---- Damaged streams --------------------------------------------------------------------

TEST(Inflate, TruncatedStreamsEndAndFail) {
    // Every prefix of valid streams: as an entry whose recorded size is the prefix (the
    // decoder reads on past the data), and as an archive cut off inside an entry of the full
    // size (premature end). Each run must end, and none may pass for the whole entry.
    for (int level : {1, 9}) {
        const std::string data = MakeData(5000, 3);
        const std::string stream = ZlibDeflate(data, level);
        const uint32_t crc = testutil::Crc32(data);
        for (size_t cut = 0; cut < stream.size(); ++cut) {
            SCOPED_TRACE("level " + std::to_string(level) + ", cut at " + std::to_string(cut));
            const std::string prefix = stream.substr(0, cut);
            const TRun shortEntry = RunInflate(prefix, static_cast<int32_t>(cut), 5000);
            EXPECT_EQ(shortEntry.Escaped, "");
            EXPECT_FALSE(shortEntry.Output == data && shortEntry.Crc == crc);
            EXPECT_GE(shortEntry.CompLeft, -10) << "read too far past the end";

            const TRun cutArchive = RunInflate(prefix, static_cast<int32_t>(stream.size()), 5000);
            if (!cutArchive.Escaped.empty()) {
                EXPECT_EQ(cutArchive.Escaped, "Premature end of file reached");
            }
            EXPECT_FALSE(cutArchive.Output == data && cutArchive.Crc == crc);
        }
    }
}

TEST(Inflate, RunawayStreamsAreCutOff) {
    struct Row {
        const char* What;
        std::function<void(TBitWriter&)> Write;
        size_t Written; // bytes flushed before the data ran out
    };
    const TCodes& fixed = Fixed();
    const std::vector<Row> rows = {
        {"empty non-final stored blocks, and then nothing",
         [](TBitWriter& w) {
             for (int i = 0; i < 1000; ++i)
                 w.Bits(0, 1).Bits(0, 2).Bits(0, 5).Bits(0, 16).Bits(0xFFFF, 16);
         },
         0},
        {"a fixed block whose last byte repeats as literal 255 for ever",
         [&](TBitWriter& w) {
             // After the data, the reader feeds the last byte, 0xFF, again and again: nine
             // one bits are the fixed code of literal 255, and the block would never end.
             w.Bits(0, 1).Bits(1, 2); // not last, fixed
             for (int i = 0; i < 40000; ++i)
                 fixed.Symbol(w, i % 100); // eight bits each
             // Five nine-bit literals 255 make 3 + 320,000 + 45 bits: whole bytes, the last
             // one all ones.
             for (int i = 0; i < 5; ++i)
                 fixed.Symbol(w, 255);
         },
         32768},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        TBitWriter w;
        row.Write(w);
        // The entry claims far more than the data holds: the size check alone would let the
        // second stream write two gigabytes of literal 255.
        const TRun run = RunInflate(w.Data(), 0x7FFFFFFF);
        EXPECT_EQ(run.Escaped, "");
        EXPECT_EQ(run.Output.size(), row.Written);
        EXPECT_GE(run.CompLeft, -10);
    }
}
