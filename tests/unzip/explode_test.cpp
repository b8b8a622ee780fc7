// Explode (method 6): hand-built streams for the tree descriptions and the corner cases of the
// decoding loop, generated streams for all four variants, truncation, and the imploded members
// of the corpus.
//
// The streams are assembled with TBitWriter. Implode sends its Shannon-Fano codes complemented
// and most significant bit first: with 64 code lengths of 6, symbol s is sent as the six bits of
// 63 - s; with 256 lengths of 8, literal b as the eight bits of 255 - b. The hand-built streams
// below were cross-checked by wrapping them in a ZIP archive and extracting it with Info-ZIP
// unzip 6.0.
#include "bitwriter.h"
#include "decoderrun.h"
#include "testutil.h"

#include "unzip/decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

constexpr int Dict8K = 2;     // general purpose flag bit 1
constexpr int ThreeTrees = 4; // general purpose flag bit 2

// A tree description: a byte with the number of pairs minus one, then one byte per pair, the
// repeat count minus one in the high nibble and the code length minus one in the low nibble.
std::string Describe(const std::vector<uint8_t>& Lengths) {
    std::string pairs;
    for (size_t i = 0; i < Lengths.size();) {
        size_t n = 1;
        while (n < 16 && i + n < Lengths.size() && Lengths[i + n] == Lengths[i])
            ++n;
        pairs.push_back(static_cast<char>((n - 1) << 4 | (Lengths[i] - 1)));
        i += n;
    }
    return std::string(1, static_cast<char>(pairs.size() - 1)) + pairs;
}

// 64 lengths of 6 (every length and distance symbol s sent as 63 - s in six bits) and 256
// lengths of 8 (every literal b sent as 255 - b in eight bits).
const std::string Flat64 = "\x03\xF5\xF5\xF5\xF5";
const std::string Flat256 = "\x0F" + std::string(16, '\xF7');

// Sends symbol S of a flat tree of Width-bit codes: the complemented code, high bit first.
void FlatCode(TBitWriter& W, uint32_t S, int Width) {
    W.Code(~S & ((1u << Width) - 1), Width);
}

// Canonical codes for a list of lengths, in the layout of the decoder's tables: shorter codes
// first, symbols in order within one length.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& Lengths) {
    uint32_t count[17] = {}, next[17] = {};
    for (uint8_t l : Lengths)
        ++count[l];
    count[0] = 0;
    for (int len = 1, code = 0; len <= 16; ++len) {
        code = (code + static_cast<int>(count[len - 1])) << 1;
        next[len] = static_cast<uint32_t>(code);
    }
    std::vector<uint32_t> codes(Lengths.size());
    for (size_t s = 0; s < Lengths.size(); ++s)
        codes[s] = next[Lengths[s]]++;
    return codes;
}

// A complete code for N symbols (64 or 256) with lengths from 1 up to 12 (64) or 16 (256), so
// that every lookup width meets sub-tables; the lengths are spread over the symbols by a
// stride, so that short and long codes alternate.
std::vector<uint8_t> SkewedLengths(int N) {
    std::vector<uint8_t> ordered;
    if (N == 64) {
        for (uint8_t l = 1; l <= 6; ++l)
            ordered.push_back(l);              // 63/64 of the code space
        ordered.insert(ordered.end(), 6, 11);  // 6/2048
        ordered.insert(ordered.end(), 52, 12); // 52/4096
    } else {
        for (uint8_t l = 1; l <= 8; ++l)
            ordered.push_back(l);               // 255/256
        ordered.insert(ordered.end(), 8, 15);   // 8/32768
        ordered.insert(ordered.end(), 240, 16); // 240/65536
    }
    std::vector<uint8_t> lengths(N);
    const int stride = N == 64 ? 37 : 97;
    for (int s = 0; s < N; ++s)
        lengths[s] = ordered[(s * stride) % N];
    return lengths;
}

// Encodes literals and matches with given trees, and keeps the bytes they stand for, matches
// before the entry's start giving zeros.
class TImploder {
public:
    TImploder(int Flags, std::vector<uint8_t> LitLengths, std::vector<uint8_t> LenLengths,
              std::vector<uint8_t> DistLengths)
        : FEightK((Flags & Dict8K) != 0), FThreeTrees((Flags & ThreeTrees) != 0),
          FLitLengths(std::move(LitLengths)), FLenLengths(std::move(LenLengths)),
          FDistLengths(std::move(DistLengths)), FLitCodes(CanonicalCodes(FLitLengths)),
          FLenCodes(CanonicalCodes(FLenLengths)), FDistCodes(CanonicalCodes(FDistLengths)) {
        std::string trees;
        if (FThreeTrees) trees += Describe(FLitLengths);
        trees += Describe(FLenLengths) + Describe(FDistLengths);
        FWriter.Bytes(trees);
    }

    uint32_t MaxDistance() const { return FEightK ? 8192 : 4096; }
    uint32_t MinLength() const { return FThreeTrees ? 3 : 2; }
    uint32_t MaxLength() const { return MinLength() + 63 + 255; }

    void Literal(uint8_t B) {
        FWriter.Bits(1, 1);
        if (FThreeTrees)
            Send(FLitCodes, FLitLengths, B);
        else
            FWriter.Bits(B, 8);
        FExpected.push_back(static_cast<char>(B));
    }

    void Match(uint32_t Distance, uint32_t Length) {
        const int lowBits = FEightK ? 7 : 6;
        FWriter.Bits(0, 1);
        FWriter.Bits(Distance - 1, lowBits);
        Send(FDistCodes, FDistLengths, (Distance - 1) >> lowBits);
        const uint32_t l = Length - MinLength();
        Send(FLenCodes, FLenLengths, std::min<uint32_t>(l, 63));
        if (l >= 63) FWriter.Bits(l - 63, 8);
        for (uint32_t i = 0; i < Length; ++i)
            FExpected.push_back(
                FExpected.size() >= Distance ? FExpected[FExpected.size() - Distance] : '\0');
    }

    std::string Stream() const { return FWriter.Data(); }
    const std::string& Expected() const { return FExpected; }

private:
    // Implode sends each code complemented.
    void Send(const std::vector<uint32_t>& Codes, const std::vector<uint8_t>& Lengths, uint32_t S) {
        FWriter.Code(~Codes[S] & ((1u << Lengths[S]) - 1), Lengths[S]);
    }

    bool FEightK, FThreeTrees;
    std::vector<uint8_t> FLitLengths, FLenLengths, FDistLengths;
    std::vector<uint32_t> FLitCodes, FLenCodes, FDistCodes;
    TBitWriter FWriter;
    std::string FExpected;
};

// Literals and matches of every length and distance, starting with matches that reach before
// the entry's start and running through the 32K window twice.
TImploder RandomImplode(int Flags, uint32_t Seed) {
    TImploder imp(Flags, SkewedLengths(256), SkewedLengths(64), SkewedLengths(64));
    testutil::TRandom random{Seed};
    imp.Match(3, imp.MinLength() + 5); // all before the start
    imp.Literal('x');
    imp.Match(5, 9); // partly before the start, then overlapping its own output
    while (imp.Expected().size() < 70000) {
        if (random.Next(3) == 0) {
            imp.Literal(static_cast<uint8_t>(random.Next(256)));
        } else {
            const uint32_t length = imp.MinLength() + random.Next(63 + 256);
            imp.Match(1 + random.Next(imp.MaxDistance()), length);
        }
    }
    imp.Match(imp.MaxDistance(), imp.MaxLength());
    imp.Match(1, imp.MaxLength());
    return imp;
}

TEST(Explode, TreeDescriptions) {
    // The rest of a two-tree stream after the length tree: the distance tree and one literal.
    TBitWriter rest;
    rest.Bytes(Flat64);
    rest.Bits(1, 1);   // a literal
    rest.Bits('A', 8); // its eight plain bits
    // The rest of a three-tree stream after the literal tree.
    TBitWriter rest3;
    rest3.Bytes(Flat64 + Flat64);
    rest3.Bits(1, 1);                      // a literal
    FlatCode(rest3, 'A', 8);               // its code in the flat literal tree
    const std::string fifteenOf6 = "\xE5"; // 15 lengths of 6
    const struct {
        const char* What;
        int Flags;
        std::string Stream;
        int64_t Size;
        std::string Expected;
    } cases[] = {
        {"64 lengths of 6", 0, Flat64 + rest.Data(), 1, "A"},
        {"65 lengths: the last pair runs past 64", 0,
         "\x04\xF5\xF5\xF5" + fifteenOf6 + "\x15" + rest.Data(), 1, ""},
        {"more pairs after 64 lengths", 0, "\x04\xF5\xF5\xF5\xF5\xF5" + rest.Data(), 1, ""},
        {"63 lengths", 0, "\x03\xF5\xF5\xF5" + fifteenOf6 + rest.Data(), 1, ""},
        {"64 lengths of 7: an incomplete code", 0, "\x03\xF6\xF6\xF6\xF6" + rest.Data(), 1, ""},
        {"64 lengths of 5: an over-subscribed code", 0, "\x03\xF4\xF4\xF4\xF4" + rest.Data(), 1,
         ""},
        {"three trees, 256 literal lengths", ThreeTrees, Flat256 + rest3.Data(), 1, "A"},
        {"three trees, 240 literal lengths", ThreeTrees,
         "\x0E" + std::string(15, '\xF7') + rest3.Data(), 1, ""},
        {"size 0 reads the trees and decodes nothing", 0, Flat64 + rest.Data(), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TDecoded r = RunDecoder(Explode, 6, c.Flags, c.Stream, c.Size);
        EXPECT_FALSE(r.TooBig);
        EXPECT_EQ(r.Output, c.Expected);
    }
}

TEST(Explode, HandBuiltStreams) {
    struct TCase {
        const char* What;
        int Flags;
        std::string Stream;
        int64_t Size;
        std::string Expected;
        bool TooBig;
    };
    std::vector<TCase> cases;
    {
        TBitWriter w;
        w.Bytes(Flat256 + Flat64 + Flat64);
        w.Bits(1, 1);          // a literal
        w.Bits(0b01111101, 8); // 'A' = 01000001, complemented and high bit first
        cases.push_back({"a flat literal tree: the complemented bits, high bit first", ThreeTrees,
                         w.Data(), 1, "A", false});
    }
    for (int flags : {0, Dict8K | ThreeTrees}) {
        const bool three = (flags & ThreeTrees) != 0;
        TBitWriter w;
        w.Bytes(three ? Flat256 + Flat64 + Flat64 : Flat64 + Flat64);
        for (char c : {'A', 'B'}) {
            w.Bits(1, 1); // a literal
            if (three)
                FlatCode(w, static_cast<uint8_t>(c), 8);
            else
                w.Bits(static_cast<uint8_t>(c), 8);
        }
        w.Bits(0, 1);                             // a match
        w.Bits(3, (flags & Dict8K) != 0 ? 7 : 6); // low distance bits: distance 4 = 3 + 1
        FlatCode(w, 0, 6);                        // distance symbol 0 (base 1)
        FlatCode(w, three ? 2 : 3, 6);            // length 5
        cases.push_back({three ? "zero fill, 8K three trees" : "zero fill, 4K two trees", flags,
                         w.Data(), 7, std::string("AB\0\0AB\0", 7), false});
    }
    for (int flags : {0, Dict8K, ThreeTrees, Dict8K | ThreeTrees}) {
        const bool three = (flags & ThreeTrees) != 0;
        for (const bool longest : {false, true}) {
            TBitWriter w;
            w.Bytes(three ? Flat256 + Flat64 + Flat64 : Flat64 + Flat64);
            w.Bits(1, 1); // a literal
            if (three)
                FlatCode(w, 'x', 8);
            else
                w.Bits('x', 8);
            w.Bits(0, 1);                             // a match
            w.Bits(0, (flags & Dict8K) != 0 ? 7 : 6); // low distance bits: distance 1
            FlatCode(w, 0, 6);                        // distance symbol 0
            FlatCode(w, longest ? 63 : 0, 6);         // length symbol
            if (longest) w.Bits(255, 8);              // symbol 63's extra bits
            const size_t length = (three ? 3 : 2) + (longest ? 63 + 255 : 0);
            cases.push_back({longest ? "length symbol 63 with 255: 320 or 321 bytes"
                                     : "length symbol 0: 2 or 3 bytes",
                             flags, w.Data(), static_cast<int64_t>(1 + length),
                             std::string(1 + length, 'x'), false});
        }
    }
    {
        TBitWriter w;
        w.Bytes(Flat64 + Flat64);
        w.Bits(1, 1); // a literal
        w.Bits('x', 8);
        w.Bits(0, 1);      // a match
        w.Bits(0, 6);      // distance 1
        FlatCode(w, 0, 6); // distance symbol 0
        FlatCode(w, 3, 6); // length 5, two more than the entry holds
        cases.push_back({"a last match past the size is refused by the output check", 0, w.Data(),
                         4, "", true});
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        SCOPED_TRACE(c.Flags);
        const TDecoded r = RunDecoder(Explode, 6, c.Flags, c.Stream, c.Size);
        EXPECT_EQ(r.TooBig, c.TooBig);
        EXPECT_EQ(r.Output, c.Expected);
    }
}

TEST(Explode, EveryVariantWithLongCodes) {
    for (int flags : {0, Dict8K, ThreeTrees, Dict8K | ThreeTrees}) {
        SCOPED_TRACE(flags);
        const TImploder imp = RandomImplode(flags, 0x9E3779B9u + flags);
        const TDecoded r = RunDecoder(Explode, 6, flags, imp.Stream(), imp.Expected().size());
        EXPECT_FALSE(r.TooBig);
        ASSERT_EQ(r.Output.size(), imp.Expected().size());
        EXPECT_TRUE(r.Output == imp.Expected());
    }
}

// Entries of more than 200000 compressed bytes look distances up with 8 bits, others with 7;
// trailing bytes that the decoder never reads make the difference here.
TEST(Explode, DistanceLookupWidthDoesNotChangeOutput) {
    const TImploder imp = RandomImplode(Dict8K | ThreeTrees, 12345);
    for (size_t compressed : {size_t{200000}, size_t{200001}}) {
        SCOPED_TRACE(compressed);
        std::string stream = imp.Stream();
        ASSERT_LT(stream.size(), compressed);
        stream.resize(compressed, '\x5A');
        const TDecoded r =
            RunDecoder(Explode, 6, Dict8K | ThreeTrees, stream, imp.Expected().size());
        EXPECT_FALSE(r.TooBig);
        EXPECT_TRUE(r.Output == imp.Expected());
    }
}

// Cut short anywhere, in the trees or in the data, a stream still ends: the remaining count
// falls with every literal and match, and NeedBits goes on repeating the last byte.
TEST(Explode, TruncatedStreamsEnd) {
    for (int flags : {0, Dict8K | ThreeTrees}) {
        TImploder imp(flags, SkewedLengths(256), SkewedLengths(64), SkewedLengths(64));
        testutil::TRandom random{77};
        for (int i = 0; i < 40; ++i) {
            imp.Literal(static_cast<uint8_t>(random.Next(256)));
            imp.Match(1 + random.Next(100), imp.MinLength() + random.Next(300));
        }
        const std::string stream = imp.Stream();
        const size_t size = imp.Expected().size();
        for (size_t cut = 0; cut < stream.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << ", cut at " << cut);
            const TDecoded r = RunDecoder(Explode, 6, flags, stream.substr(0, cut), size);
            EXPECT_LE(r.Output.size(), size);
        }
    }
}

// Imploded members of real archives, of all four variants, with the CRCs their tools stored.
TEST(Explode, CorpusMembers) {
    const std::filesystem::path corpus = NOX_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "corpus not found at " << corpus << "; imploded archives not checked";
    const struct {
        const char* Archive;
        size_t Members;
    } archives[] = {
        {"commons-compress/imploding-4Kdict-2trees.zip", 1},
        {"commons-compress/imploding-8Kdict-3trees.zip", 1},
        {"commons-compress/moby-imploded.zip", 135},
        {"corkami/implode.zip", 3},
        {"generated/hwzip_implode_4k3t.zip", 3},
        {"generated/hwzip_implode_8k2t.zip", 3},
        {"libarchive/test_compat_zip_implode.zip", 5},
        {"pkzip-dos/PKZ110EI.ZIP", 15},
        {"zip-ada/many_formats.zip", 14},
    };
    for (const auto& a : archives) {
        SCOPED_TRACE(a.Archive);
        const std::vector<TLocalMember> members = ReadLocalMembers((corpus / a.Archive).string());
        ASSERT_EQ(members.size(), a.Members);
        int decoded = 0;
        for (const TLocalMember& m : members) {
            if (m.Method != 6) continue;
            SCOPED_TRACE(m.Name);
            const TDecoded r = RunDecoder(Explode, 6, m.Flags, m.Compressed, m.UncompressedSize);
            EXPECT_FALSE(r.TooBig);
            EXPECT_EQ(r.Output.size(), m.UncompressedSize);
            EXPECT_EQ(Crc32Of(r.Output), m.CRC);
            ++decoded;
        }
        EXPECT_GT(decoded, 0);
    }
}

} // namespace
