// UnShrink (method 1) and UnReduce (methods 2 to 5): hand-built streams for the control codes,
// the follower sets and the expansion, bounds on damaged data, truncation, and the shrunk and
// reduced members of the corpus.
//
// The shrink streams were cross-checked by wrapping them in a ZIP archive and extracting it
// with Info-ZIP unzip 6.0 (damaged ones excepted); no peer available here expands reduce, so
// the reduced members of the corpus (checked by other decoders, see its manifest) are the
// independent check of UnReduce.
#include "bitwriter.h"
#include "decoderrun.h"
#include "testutil.h"

#include "unzip/decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace {

// Large enough that the output check of FlushOutput never stops a shrink stream here: UnShrink
// runs until its codes end.
constexpr int64_t AnySize = 1 << 30;

// Writes shrink codes at the current code width, 9 bits to begin with.
class TShrinkWriter {
public:
    TShrinkWriter& Code(uint32_t C) {
        EXPECT_LT(C, 1u << FWidth) << "code too wide for the current width";
        FWriter.Bits(C, FWidth);
        return *this;
    }
    // 256 then 1: every later code is one bit wider.
    TShrinkWriter& Widen() {
        Code(256).Code(1);
        ++FWidth;
        return *this;
    }
    // 256 then 2: a partial clear.
    TShrinkWriter& Clear() { return Code(256).Code(2); }
    std::string Data() const { return FWriter.Data(); }

private:
    TBitWriter FWriter;
    int FWidth = 9;
};

TEST(UnShrink, HandBuiltStreams) {
    const struct {
        const char* What;
        std::string Stream;
        std::string Expected;
    } cases[] = {
        {"no code at all", "", ""},
        {"single bytes", TShrinkWriter().Code('A').Code('B').Data(), "AB"},
        // 257 is not yet defined when it arrives: the previous string plus its first byte.
        {"a code equal to the next free code", TShrinkWriter().Code('A').Code(257).Data(), "AAA"},
        {"256,1 widens every later code",
         TShrinkWriter()
             .Code('A')
             .Widen()
             .Code('B')  // 10 bits; defines 257 = "AB"
             .Code(257)  // 10 bits
             .Code(1023) // the widest 10-bit code, not defined: "AB" + "A"
             .Data(),
         "ABABABA"},
        {"256 with another sub-code changes nothing",
         TShrinkWriter().Code('A').Code(256).Code(3).Code('B').Code(257).Data(), "ABAB"},
        {"256,2 frees the codes that are no prefix, lowest first",
         TShrinkWriter()
             .Code('A')
             .Code('B') // 257 = "AB"
             .Code(257) // 258 = "BA"
             .Code(258) // 259 = "ABB" (prefix 257)
             .Code('C') // 260 = "BAC" (prefix 258)
             .Clear()   // frees 259 and 260, keeps 257 and 258
             .Code('A') // 259 = "CA"
             .Code(259) // 260 = "AC"
             .Code(260) // 261 = "CAA"
             .Code(258) // still "BA"
             .Code(257) // still "AB"
             .Data(),
         "A"
         "B"
         "AB"
         "BA"
         "C"
         "A"
         "CA"
         "AC"
         "BA"
         "AB"},
        // Damaged data: decoding ends, with what was decoded so far written.
        {"a 256,1 beyond 13 bits ends decoding",
         TShrinkWriter()
             .Code('A')
             .Widen()
             .Widen()
             .Widen()
             .Widen()   // 13 bits
             .Code('B') // 13 bits
             .Code(256)
             .Code(1)   // would make 14
             .Code('C') // not decoded
             .Data(),
         "AB"},
        {"a prefix chain that does not end",
         TShrinkWriter()
             .Code('A')
             .Code(300) // undefined and above the next free code: "A" + "A"; 257 = "AA"
             .Code(258) // undefined, and so is the previous code 300: no end to the chain
             .Code('B') // not decoded
             .Data(),
         "AAA"},
        {"a partial clear over a code whose prefix is undefined",
         TShrinkWriter()
             .Code('A')
             .Code(300) // "AA"; 257 = (65, 'A')
             .Code('B') // 258 = (300, 'B'), a prefix that is no code
             .Clear()   // frees 257 and 258; entry 300 stays free
             .Code(300) // still undefined: "B" + "B"
             .Data(),
         "AAABBB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TDecoded r = RunDecoder(UnShrink, 1, 0, c.Stream, AnySize);
        EXPECT_FALSE(r.TooBig);
        EXPECT_EQ(r.Output, c.Expected);
    }
}

// Codes 257 to 8191, each the previous string plus its first byte, fill the table with strings
// of up to 7936 bytes (the longest a valid stream can make, well within the 8192-byte stack).
// With the table full nothing is added; a partial clear then frees the one code that is no
// prefix, 8191, and the next string takes it.
TEST(UnShrink, FullTableAndLongestStrings) {
    TShrinkWriter w;
    std::string expected;
    w.Code('A');
    expected += "A";
    for (uint32_t code = 257; code < 8192; ++code) {
        if (code == 512 || code == 1024 || code == 2048 || code == 4096) w.Widen();
        w.Code(code);
        expected.append(code - 255, 'A');
    }
    w.Code(8191).Code('A'); // no room: nothing is added
    expected.append(7936, 'A').append("A");
    w.Clear().Code('B').Code(8191); // 8191 = "AB"
    expected.append("B").append("AB");
    const TDecoded r = RunDecoder(UnShrink, 1, 0, w.Data(), AnySize);
    EXPECT_FALSE(r.TooBig);
    ASSERT_EQ(r.Output.size(), expected.size());
    EXPECT_TRUE(r.Output == expected);
}

// Cut short anywhere, a stream ends at the first code it cannot read, and everything decoded
// from the complete codes before the cut is written.
TEST(UnShrink, TruncatedStreamsEnd) {
    // Nine-bit codes only, each with the bytes it stands for.
    const std::vector<std::pair<uint32_t, std::string>> codes = {
        {'A', "A"}, {'B', "B"}, {257, "AB"}, {258, "BA"}, {'C', "C"},   {256, ""},
        {2, ""},    {'A', "A"}, {259, "CA"}, {260, "AC"}, {261, "CAA"}, {258, "BA"},
    };
    TShrinkWriter w;
    std::string full;
    for (const auto& [code, text] : codes) {
        w.Code(code);
        full += text;
    }
    const std::string stream = w.Data();
    ASSERT_EQ(RunDecoder(UnShrink, 1, 0, stream, AnySize).Output, full);
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::string complete;
        for (size_t i = 0; i < (cut * 8) / 9; ++i)
            complete += codes[i].second;
        const TDecoded r = RunDecoder(UnShrink, 1, 0, stream.substr(0, cut), AnySize);
        EXPECT_EQ(r.Output.substr(0, complete.size()), complete);
    }
}

// --- UnReduce ----------------------------------------------------------------------------

// Bits of a follower index for a set of N followers.
int IndexBits(size_t N) {
    if (N <= 2) return 1;
    if (N <= 4) return 2;
    if (N <= 8) return 3;
    if (N <= 16) return 4;
    if (N <= 32) return 5;
    return 6;
}

// Encodes bytes with follower sets and literals and matches with the escape byte 144 for one
// compression factor, and keeps the bytes they stand for, matches before the entry's start
// giving zeros.
class TReducer {
public:
    // Writes the follower sets, byte value 255 first.
    TReducer(int Factor, std::vector<std::string> Followers)
        : FFactor(Factor), FFollowers(std::move(Followers)) {
        FFollowers.resize(256);
        for (int x = 255; x >= 0; --x) {
            FWriter.Bits(static_cast<uint32_t>(FFollowers[x].size()), 6);
            for (char f : FFollowers[x])
                FWriter.Bits(static_cast<uint8_t>(f), 8);
        }
    }
    explicit TReducer(int Factor) : TReducer(Factor, {}) {}

    uint32_t LengthMask() const { return 0xFFu >> FFactor; }
    uint32_t MaxDistance() const { return (1u << FFactor) * 256; }
    uint32_t MaxLength() const { return LengthMask() + 255 + 3; }
    uint8_t Prev() const { return FPrev; }
    const std::string& FollowersOf(uint8_t B) const { return FFollowers[B]; }

    // One byte of the first stage: a follower index when the previous byte's set has it.
    void Byte(uint8_t B) {
        const std::string& set = FFollowers[FPrev];
        const size_t index = set.find(static_cast<char>(B));
        if (set.empty()) {
            FWriter.Bits(B, 8);
        } else if (index == std::string::npos) {
            FWriter.Bits(1, 1).Bits(B, 8);
        } else {
            FWriter.Bits(0, 1).Bits(static_cast<uint32_t>(index), IndexBits(set.size()));
        }
        FPrev = B;
    }

    void Literal(uint8_t B) {
        Byte(B);
        if (B == 144) Byte(0);
        FExpected.push_back(static_cast<char>(B));
    }

    // 144, V, [length byte], distance byte. V = 0 would read as a literal 144, so a match of 3
    // bytes must reach further than 256.
    void Match(uint32_t Distance, uint32_t Length) {
        const uint32_t length = Length - 3;
        const uint32_t low = std::min(length, LengthMask());
        const uint32_t v = (Distance - 1) >> 8 << (8 - FFactor) | low;
        ASSERT_NE(v, 0u);
        Byte(144);
        Byte(static_cast<uint8_t>(v));
        if (low == LengthMask()) Byte(static_cast<uint8_t>(length - low));
        Byte(static_cast<uint8_t>(Distance - 1));
        for (uint32_t i = 0; i < Length; ++i)
            FExpected.push_back(
                FExpected.size() >= Distance ? FExpected[FExpected.size() - Distance] : '\0');
    }

    std::string Stream() const { return FWriter.Data(); }
    const std::string& Expected() const { return FExpected; }

private:
    int FFactor;
    std::vector<std::string> FFollowers;
    TBitWriter FWriter;
    uint8_t FPrev = 0;
    std::string FExpected;
};

TEST(UnReduce, Expansion) {
    for (int factor = 1; factor <= 4; ++factor) {
        const uint32_t shift = 8 - factor;
        // A history of 300 bytes without the escape byte.
        auto history = [](TReducer& r) {
            for (int i = 0; i < 300; ++i)
                r.Literal(static_cast<uint8_t>(i % 140));
        };
        struct TCase {
            const char* What;
            std::string Stream;
            std::string Expected;
            int64_t Size;
            bool TooBig = false;
        };
        std::vector<TCase> cases;
        {
            TReducer r(factor);
            r.Byte('A');
            r.Byte('B');
            cases.push_back({"plain bytes", r.Stream(), "AB", 2});
        }
        {
            TReducer r(factor);
            r.Byte(144);
            r.Byte(0);
            cases.push_back({"144 then 0 is one byte 144", r.Stream(), "\x90", 1});
        }
        {
            TReducer r(factor);
            for (char c : std::string("ABC"))
                r.Byte(static_cast<uint8_t>(c));
            r.Byte(144);
            r.Byte(1); // V: length 1 + 3, distance high bits 0
            r.Byte(2); // distance 2 + 1
            cases.push_back({"a match", r.Stream(), "ABCABCA", 7});
        }
        {
            TReducer r(factor);
            history(r);
            r.Byte(144);
            r.Byte(static_cast<uint8_t>(1 << shift | 1)); // length 4, distance high bits 1
            r.Byte(9);                                    // distance 256 + 9 + 1
            std::string expected = r.Expected();
            for (int i = 0; i < 4; ++i)
                expected.push_back(expected[expected.size() - 266]);
            cases.push_back({"the distance's high bits come from V", r.Stream(), expected, 304});
        }
        {
            TReducer r(factor);
            history(r);
            r.Byte(144);
            r.Byte(static_cast<uint8_t>(r.LengthMask())); // all length bits set
            r.Byte(10);                                   // adds 10 to the length
            r.Byte(0);                                    // distance 1
            const size_t length = r.LengthMask() + 10 + 3;
            cases.push_back({"all length bits set: the next byte adds to the length", r.Stream(),
                             r.Expected() + std::string(length, r.Expected().back()),
                             static_cast<int64_t>(300 + length)});
        }
        {
            TReducer r(factor);
            r.Byte('A');
            r.Byte(144);
            r.Byte(1); // length 4
            r.Byte(1); // distance 2: one byte before the entry's start
            cases.push_back(
                {"zero fill before the entry's start", r.Stream(), std::string("A\0A\0A", 5), 5});
        }
        if (factor == 1) {
            TReducer r(factor);
            history(r);
            r.Byte(144);
            r.Byte(255); // length 127 (all bits set), distance high bit 1
            r.Byte(5);   // length 127 + 5 + 3
            r.Byte(20);  // distance 256 + 20 + 1
            std::string expected = r.Expected();
            for (int i = 0; i < 135; ++i)
                expected.push_back(expected[expected.size() - 277]);
            cases.push_back({"factor 1 with V = 255", r.Stream(), expected, 435});
        }
        {
            TReducer r(factor);
            r.Byte('A');
            r.Byte(144);
            r.Byte(2); // length 5
            r.Byte(0); // distance 1
            cases.push_back({"a last match past the size is refused by the output check",
                             r.Stream(), "", 3, true});
        }
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.What << ", factor " << factor);
            const TDecoded r = RunDecoder(UnReduce, factor + 1, 0, c.Stream, c.Size);
            EXPECT_EQ(r.TooBig, c.TooBig);
            EXPECT_EQ(r.Output, c.Expected);
        }
    }
}

TEST(UnReduce, FollowerSets) {
    TBitWriter w;
    for (int x = 255; x >= 0; --x) {
        if (x == 0) {
            w.Bits(63, 6); // byte 0, the start: 63 followers
            for (uint32_t f = 1; f <= 63; ++f)
                w.Bits(f, 8);
        } else if (x == 'Z') {
            w.Bits(1, 6); // 'Z': one follower
            w.Bits('Q', 8);
        } else if (x == 'Q') {
            w.Bits(3, 6); // 'Q': three followers
            w.Bits('x', 8).Bits('y', 8).Bits('z', 8);
        } else {
            w.Bits(0, 6); // no followers
        }
    }
    w.Bits(0, 1).Bits(62, 6);  // after byte 0: index 62 of 63 (6 bits) = 63
    w.Bits('Z', 8);            // after 63, which has no followers: 8 plain bits
    w.Bits(0, 1).Bits(0, 1);   // after 'Z': index 0 (1 bit) = 'Q'
    w.Bits(1, 1).Bits('k', 8); // after 'Q': a byte outside the set
    w.Bits('Q', 8);            // after 'k': 8 plain bits
    w.Bits(0, 1).Bits(2, 2);   // after 'Q': index 2 (2 bits) = 'z'
    w.Bits('Q', 8);
    w.Bits(0, 1).Bits(3, 2); // after 'Q': index 3, beyond its three followers: 0
    // The work area is filled with 0xA5 first: the out-of-row index must not show it.
    const TDecoded r = RunDecoder(UnReduce, 5, 0, w.Data(), 8);
    EXPECT_FALSE(r.TooBig);
    EXPECT_EQ(r.Output, std::string("\x3FZQkQzQ\0", 8));
}

// Random follower sets (from none to 63 followers), literals that mostly follow them, and
// matches of every length and distance, through the 16K window more than twice.
TEST(UnReduce, EveryFactorThroughTheWindow) {
    for (int factor = 1; factor <= 4; ++factor) {
        SCOPED_TRACE(factor);
        testutil::TRandom random{0xC0FFEEu + static_cast<uint32_t>(factor)};
        std::vector<std::string> followers(256);
        const uint32_t sizes[] = {0, 0, 1, 2, 3, 4, 5, 8, 9, 16, 17, 32, 33, 63};
        for (std::string& set : followers) {
            const uint32_t n = sizes[random.Next(std::size(sizes))];
            while (set.size() < n) {
                const char b = static_cast<char>(random.Next(256));
                if (set.find(b) == std::string::npos) set.push_back(b);
            }
        }
        TReducer r(factor, followers);
        r.Match(r.MaxDistance(), r.MaxLength()); // wholly before the entry's start
        while (r.Expected().size() < 40000) {
            const std::string& set = r.FollowersOf(r.Prev());
            if (random.Next(2) == 0) {
                r.Literal(!set.empty() && random.Next(4) != 0
                              ? static_cast<uint8_t>(set[random.Next(set.size())])
                              : static_cast<uint8_t>(random.Next(256)));
            } else {
                const uint32_t distance = 257 + random.Next(r.MaxDistance() - 256);
                r.Match(distance, 3 + random.Next(r.MaxLength() - 2));
            }
        }
        const TDecoded d = RunDecoder(UnReduce, factor + 1, 0, r.Stream(), r.Expected().size());
        EXPECT_FALSE(d.TooBig);
        ASSERT_EQ(d.Output.size(), r.Expected().size());
        EXPECT_TRUE(d.Output == r.Expected());
    }
}

// Past the end of the compressed data the bits read as zeros, so decoding goes on until the
// uncompressed size is reached, whatever the cut.
TEST(UnReduce, TruncatedStreamsEnd) {
    {
        TReducer r(2);
        r.Byte('A');
        const TDecoded d = RunDecoder(UnReduce, 3, 0, r.Stream(), 5);
        EXPECT_EQ(d.Output, std::string("A\0\0\0\0", 5));
    }
    testutil::TRandom random{99};
    std::vector<std::string> followers(256);
    for (std::string& set : followers)
        for (uint32_t n = random.Next(4); n > 0; --n)
            set.push_back(static_cast<char>(random.Next(256)));
    TReducer r(4, followers);
    for (int i = 0; i < 40; ++i) {
        r.Literal(static_cast<uint8_t>(random.Next(256)));
        r.Match(257 + random.Next(3000), 3 + random.Next(200));
    }
    const std::string stream = r.Stream();
    const size_t size = r.Expected().size();
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        const TDecoded d = RunDecoder(UnReduce, 5, 0, stream.substr(0, cut), size);
        if (!d.TooBig) {
            EXPECT_EQ(d.Output.size(), size);
        }
    }
}

// Shrunk and reduced members of real archives, with the CRCs their tools stored.
TEST(UnShrinkUnReduce, CorpusMembers) {
    const std::filesystem::path corpus = NOX_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "corpus not found at " << corpus
                     << "; shrunk and reduced archives not checked";
    const struct {
        const char* Archive;
        size_t Members;
    } archives[] = {
        {"commons-compress/SHRUNK.ZIP", 2},   {"corkami/shrunk.zip", 1},
        {"oldunzip/example-s.zip", 1},        {"pkzip-dos/PKZ110ES.ZIP", 15},
        {"pkzip-dos/PKZ80A1.ZIP", 15},        {"corkami/reduced1.zip", 1},
        {"corkami/reduced2.zip", 1},          {"corkami/reduced3.zip", 1},
        {"corkami/reduced4.zip", 1},          {"pkzip-dos/PKZ80B1.ZIP", 15},
        {"pkzip-dos/PKZ80B2.ZIP", 15},        {"pkzip-dos/PKZ80B3.ZIP", 15},
        {"pkzip-dos/PKZ80B4.ZIP", 15},        {"sharpcompress/Zip.reduce1.zip", 3},
        {"sharpcompress/Zip.reduce4.zip", 3}, {"oldunzip/example-r.zip", 1},
        {"zip-ada/many_formats.zip", 14},
    };
    for (const auto& a : archives) {
        SCOPED_TRACE(a.Archive);
        const std::vector<TLocalMember> members = ReadLocalMembers((corpus / a.Archive).string());
        ASSERT_EQ(members.size(), a.Members);
        int decoded = 0;
        for (const TLocalMember& m : members) {
            if (m.Method < 1 || m.Method > 5) continue;
            SCOPED_TRACE(m.Name);
            const TDecoded r = RunDecoder(m.Method == 1 ? UnShrink : UnReduce, m.Method, m.Flags,
                                          m.Compressed, m.UncompressedSize);
            EXPECT_FALSE(r.TooBig);
            EXPECT_EQ(r.Output.size(), m.UncompressedSize);
            EXPECT_EQ(Crc32Of(r.Output), m.CRC);
            ++decoded;
        }
        EXPECT_GT(decoded, 0);
    }
}

} // namespace
