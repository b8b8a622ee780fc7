/*
 * Checks the engine's wildcard matcher against tables of patterns and texts, against a recursive
 * reference matcher kept here, and for speed on many stars and very long names. Each table row
 * goes through MatchPattern for its result code, through a fresh ReferenceMatcher, and through
 * WildcardMatch, which must be true exactly when the code is wmMatch. The reference also judges
 * systematically built star shapes and up to forty thousand random pairs. The last test drives the
 * engine's state-taking functions directly to show that a star set stays with its own
 * TWildcardState.
 */
#include "unzip/wildcard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

namespace {

// The matcher as first formulated: plain mutual recursion on 1-based positions, one star set
// shared by the whole operation and emptied by every MatchPattern, the pattern and text cut
// in place before a nested try. Exponential in the number of stars, so only fit for short
// inputs; the engine's matcher must give exactly its results.
class ReferenceMatcher {
public:
    // Each call, the nested ones made from MatchAfterStar included, first empties the shared star
    // set, so a nested try that fails leaves the outer star unrestricted. Letters are folded on
    // the copies, and a pattern of exactly one star accepts any text, the empty one too.
    int MatchPattern(std::string P, std::string T) {
        set.reset();
        inverted = false;
        Lower(P);
        Lower(T);
        if (P == "*") return wmMatch;
        size_t p = 1, t = 1;
        int R = 0;
        while (R == 0 && p <= P.size()) {
            // Text used up with pattern left: only a single star as the very last pattern
            // character still matches. For "a**" against "a", p is 2 of 3 here, so the result is
            // wmTextShorter.
            if (t > T.size()) return At(P, p) == '*' && p == P.size() ? wmMatch : wmTextShorter;
            if (At(P, p) == '*') {
                // A '<' right behind the star makes it a star set; ReadStarSet leaves p behind the
                // closing '>', and an empty or malformed set fails at once.
                if (p < P.size() && At(P, p + 1) == '<') {
                    ReadStarSet(P, p);
                    if (set.none()) return wmTextShorter;
                } else {
                    set.reset();
                    inverted = false;
                }
                // A plain star hands MatchAfterStar the pattern from the star itself, a star set
                // only what follows its '>'; the text goes from the current character. The loop
                // goes on only while R stays 0, with p and t each one further: for "*x" against
                // "ab" no try starts, so 'x' meets 'b' next and the result is wmCharMismatch.
                R = MatchAfterStar(P.substr(p - 1), T.substr(t - 1));
                ++p;
                ++t;
            } else if (At(P, p) == '<') {
                ++p;
                if (p > P.size()) return wmBadPattern;
                bool inv = false;
                if (At(P, p) == '!' || At(P, p) == '^') {
                    inv = true;
                    ++p;
                    if (p > P.size()) return wmBadPattern;
                }
                // An empty set, "<>" or "<!>", is malformed.
                if (At(P, p) == '>') return wmBadPattern;
                bool member = false;
                do {
                    size_t s = p, e = p;
                    ++p;
                    if (p > P.size()) return wmBadPattern;
                    if (At(P, p) == '-') {
                        ++p;
                        e = p;
                        if (p > P.size() || At(P, p) == '>') return wmBadPattern;
                        ++p;
                    }
                    if (p > P.size()) return wmBadPattern;
                    // A reversed range such as c-a holds nothing, not even its ends, since no
                    // character is both at least c and at most a.
                    member = At(P, s) <= At(T, t) && At(T, t) <= At(P, e);
                } while (!member && At(P, p) != '>');
                if ((inv && member) || (!inv && !member)) return wmSetMismatch;
                // With a member found, the rest of the set is skipped unread up to its '>', which
                // must still exist.
                if (member) {
                    while (p <= P.size() && At(P, p) != '>')
                        ++p;
                    if (p > P.size()) return wmBadPattern;
                }
                ++p;
                ++t;
            } else {
                // A mismatch is recorded and ends the loop through R, so later pattern characters,
                // malformed sets included, are never read: "a<>" against "b" gives wmCharMismatch.
                if (At(P, p) != '?' && At(P, p) != At(T, t)) R = wmCharMismatch;
                ++p;
                ++t;
            }
        }
        // Pattern used up: a match only if the text is used up as well.
        if (R == 0) return t > T.size() ? wmMatch : wmTextLonger;
        return R;
    }

private:
    // Judges a star against the rest of the pattern P and the text T from the star's position.
    // Leading stars and question marks are skipped first, each '?' taking one text character.
    int MatchAfterStar(std::string P, std::string T) {
        int R = 0;
        size_t p = 1, t = 1;
        if (!P.empty()) {
            while (t <= T.size() && p <= P.size() && (At(P, p) == '*' || At(P, p) == '?')) {
                if (At(P, p) == '?') ++t;
                ++p;
            }
        }
        // Text used up during that skip fails, so "*?" against "a" gives wmTextShorter, while
        // against "ab" the pattern runs out first and gives wmMatch.
        if (t > T.size()) return wmTextShorter;
        if (!P.empty() && p > P.size()) return wmMatch;
        do {
            // A try starts wherever the next pattern character equals the text character or is a
            // '<' set, which judges itself. P and T are cut in place so the nested MatchPattern
            // sees them from position 1; that call empties the shared star set, so after a failed
            // try later characters pass the star unchecked: "*<abc>x" matches "axqx".
            if (!P.empty() && (At(P, p) == At(T, t) || At(P, p) == '<')) {
                P = P.substr(p - 1);
                T = T.substr(t - 1);
                p = 1;
                t = 1;
                R = MatchPattern(P, T);
            }
            if (t > T.size()) return wmTextShorter;
            // While a star set is in force and no try has matched, each character the star passes
            // over must be in the set, or outside it when inverted; the first that is not ends the
            // star with wmTextShorter.
            if (R != wmMatch && set.any()) {
                const bool in = set.test(At(T, t));
                if ((inverted && in) || (!inverted && !in)) return wmTextShorter;
            }
            ++t;
        } while (!(R == wmMatch || t > T.size()));
        // A match here needs P empty, a star set at the very end of the pattern, with every text
        // character having passed the set check, so "*<0-9>" takes "123". Otherwise the last try's
        // result, or 0 when none started, goes back to the caller.
        if (p > P.size() && t > T.size()) return wmMatch;
        return R;
    }

    // Reads the set behind a star from "*<", leaving p behind its '>'. Ranges set every byte from
    // their start to their end, the end may itself be '>' ("*<0->>x" takes "1>x"), and a reversed
    // range sets nothing. Running off the pattern leaves the set empty, which MatchPattern treats
    // as a failure.
    void ReadStarSet(const std::string& P, size_t& p) {
        set.reset();
        p += 2;
        if (p > P.size()) return;
        inverted = false;
        if (At(P, p) == '^' || At(P, p) == '!') {
            inverted = true;
            ++p;
        }
        for (;;) {
            if (p > P.size()) {
                set.reset();
                return;
            }
            if (At(P, p) == '>') break;
            if (p < P.size() && At(P, p + 1) == '-') {
                if (p + 2 <= P.size())
                    for (unsigned c = At(P, p); c <= At(P, p + 2); ++c)
                        set.set(c);
                p += 2;
            } else {
                set.set(At(P, p));
            }
            ++p;
        }
        ++p;
    }

    // Positions are 1-based; the byte is read unsigned so characters above 127 index the 256-bit
    // star set directly.
    static uint8_t At(const std::string& S, size_t Pos) { return static_cast<uint8_t>(S[Pos - 1]); }
    // Only ASCII A to Z are folded; bytes above 127 are compared as they are.
    static void Lower(std::string& S) {
        for (char& c : S)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }

    // The star set and its inversion are shared by all calls of one ReferenceMatcher, nested ones
    // included, which is why every check builds a fresh matcher.
    std::bitset<256> set;
    bool inverted = false;
};

// One table row: why names it in the trace, and expected is the result code of the matcher.
struct MatchCase {
    const char* why;
    std::string pattern, text;
    TWildcardResult expected;
};

// Each row is checked three ways: the engine's result code, a fresh reference matcher, and
// WildcardMatch, which must be true exactly for wmMatch.
void CheckTable(const std::vector<MatchCase>& cases) {
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::string(c.why) + ": '" + c.pattern + "' against '" + c.text + "'");
        EXPECT_EQ(MatchPattern(c.pattern, c.text), c.expected);
        EXPECT_EQ(ReferenceMatcher().MatchPattern(c.pattern, c.text), c.expected);
        EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.expected == wmMatch);
    }
}

TEST(Wildcard, LiteralsQuestionMarksAndStars) {
    // Two stars need text because only a lone final star may take nothing: "**" against "" fails
    // at the first star, which is not the last pattern character.
    CheckTable({
        {"a lone star takes the empty text", "*", "", wmMatch},
        {"a lone star takes any path", "*", "docs\\sub\\a.txt", wmMatch},
        {"the empty pattern takes the empty text", "", "", wmMatch},
        {"the empty pattern takes nothing else", "", "a", wmTextLonger},
        {"suffix after a star", "*.txt", "a.txt", wmMatch},
        {"a star passes backslashes", "*.txt", "docs\\read.txt", wmMatch},
        {"the rest behind the star starts but differs", "*.txt", "a.doc", wmCharMismatch},
        {"the dot of *.* is required", "*.*", "readme", wmCharMismatch},
        {"ASCII letters fold", "DOCS\\*.TXT", "docs\\read.txt", wmMatch},
        {"letters beyond ASCII do not fold", "\xC9t\xC9", "\xE9t\xE9", wmCharMismatch},
        {"a final star may take nothing", "a*", "a", wmMatch},
        {"question mark then star", "?*", "a", wmMatch},
        {"question mark takes one", "a?c", "abc", wmMatch},
        {"question mark needs one", "a?c", "ac", wmTextShorter},
        {"pattern used up first", "a", "ab", wmTextLonger},
        {"literal mismatch", "abc", "abd", wmCharMismatch},
        {"square brackets are literal", "[ab]", "[ab]", wmMatch},
        {"square brackets are no set", "[ab]", "a", wmCharMismatch},
        {"two stars need a character", "**", "", wmTextShorter},
        {"two stars take any text", "**", "a", wmMatch},
        {"stars inside a path", "a*\\*z", "a\\b\\c\\z", wmMatch},
    });
}

TEST(Wildcard, OneCharacterSets) {
    CheckTable({
        {"range member", "<a-c>x", "bx", wmMatch},
        {"inverted with !", "<!a-c>x", "bx", wmSetMismatch},
        {"inverted non-member", "<!a-c>x", "dx", wmMatch},
        {"inverted with ^", "<^a-c>x", "dx", wmMatch},
        {"a reversed range matches nothing", "<c-a>", "b", wmSetMismatch},
        {"a reversed range not even its ends", "<c-a>", "c", wmSetMismatch},
        {"several items", "<aeiou>", "o", wmMatch},
        {"not a member", "<aeiou>", "b", wmSetMismatch},
        {"a member ends the reading before a bad item", "<ab->x", "ax", wmMatch},
        {"the bad item is read when needed", "<ab->x", "bx", wmBadPattern},
    });
}

TEST(Wildcard, MalformedSetsMatchNothing) {
    // A malformed set is reported only when the matcher reaches it; the last two rows stop before
    // it.
    CheckTable({
        {"empty set", "<>", "a", wmBadPattern},
        {"unclosed", "<a", "a", wmBadPattern},
        {"open range", "<a->", "a", wmBadPattern},
        {"lone bracket", "<", "a", wmBadPattern},
        {"inverted and unclosed", "<!", "a", wmBadPattern},
        {"inverted and empty", "<!>", "a", wmBadPattern},
        {"member found, no closing bracket", "<ab", "a", wmBadPattern},
        {"no member, runs off the end", "<ab", "c", wmBadPattern},
        {"a range running off the end", "<a-", "a", wmBadPattern},
        {"not reached without text", "<>", "", wmTextShorter},
        {"not reached behind a mismatch", "a<>", "b", wmCharMismatch},
    });
}

TEST(Wildcard, StarSets) {
    // After a star set, p already points past the '>', so the step that follows MatchAfterStar
    // passes over the next pattern character: "*<b>x" against "bb" starts no try, drops the 'x'
    // and ends with one text character over, wmTextLonger.
    CheckTable({
        {"digits only", "*<0-9>", "123", wmMatch},
        {"a non-digit stops the star", "*<0-9>", "12a", wmTextShorter},
        {"a final star set needs a character", "*<0-9>", "", wmTextShorter},
        {"inverted star set", "*<!0-9>", "abc", wmMatch},
        {"inverted star set meets a digit", "*<^0-9>", "ab1", wmTextShorter},
        {"empty run before the rest", "*<abc>x", "x", wmMatch},
        {"one character run", "*<abc>x", "ax", wmMatch},
        {"longer run", "*<abc>x", "abcx", wmMatch},
        {"a character outside the set", "*<abc>x", "qx", wmTextShorter},
        {"a star set before the end needs text", "x*<abc>", "x", wmTextShorter},
        {"an unclosed star set is empty", "*<abc", "abc", wmTextShorter},
        {"a reversed range leaves the star set empty", "*<c-a>x", "bx", wmTextShorter},
        {"a star set with nothing after the bracket", "*<", "a", wmTextShorter},
        {"a range in a star set may end at '>'", "*<0->>x", "1>x", wmMatch},
        {"the rest never starts and the text is used up", "*<b>x", "bb", wmTextLonger},
    });
}

// The two behaviours of the original matcher that a reader might take for faults: both are
// kept, because selections made with it must not change.
TEST(Wildcard, DocumentedQuirksAreKept) {
    // In "*<abc>x" against "aqx", 'q' is checked against the set before any 'x' starts a try, so
    // the star fails; in "axqx" the try at the first 'x' has already emptied the set.
    CheckTable({
        {"stars behind an exhausted text", "a**", "a", wmTextShorter},
        {"star and question mark on one character", "*?", "a", wmTextShorter},
        {"star and question mark on two characters", "*?", "ab", wmMatch},
        {"the rest never starts: the star takes one character", "*x", "ab", wmCharMismatch},
        {"a failed try empties the star set", "*<abc>x", "axax", wmMatch},
        {"after the failed try anything passes", "*<abc>x", "axqx", wmMatch},
        {"before any try the set is checked", "*<abc>x", "aqx", wmTextShorter},
        {"a set left by a failed try restricts the outer star", "*a*<b>c", "aabc", wmTextShorter},
    });
}

// Stars whose rest almost matches everywhere: a naive matcher tries every combination of
// places for the stars. The bound is generous; the point is polynomial against exponential.
TEST(Wildcard, ManyStarsStayFast) {
    // Each unit adds a star and an 'a'; in the star-set variant the star may pass only 'a' and
    // backslash.
    std::string stars20, starSets20;
    for (int i = 0; i < 20; ++i) {
        stars20 += "*a";
        starSets20 += "*<a\\>a";
    }
    std::string path300;
    for (int i = 0; i < 150; ++i)
        path300 += "a\\";
    // Both texts are 299 characters alternating 'a' and backslash followed by one more; only that
    // last character differs, so every placement of the stars almost succeeds.
    const std::string almost = path300.substr(0, 299) + "c";
    const std::string exact = path300.substr(0, 299) + "b";
    struct Case {
        const char* why;
        std::string pattern, text;
        TWildcardResult expected;
    } cases[] = {
        {"twenty stars, last character wrong", stars20 + "*b", almost, wmTextShorter},
        {"twenty stars, matching", stars20 + "*b", exact, wmMatch},
        {"twenty star sets, last character wrong", starSets20 + "*<a\\>b", almost, wmTextShorter},
        {"twenty star sets, matching", starSets20 + "*<a\\>b", exact, wmMatch},
        {"twenty question marks and stars", std::string(20, '?') + stars20 + "?", almost, wmMatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(MatchPattern(c.pattern, c.text), c.expected);
        // Wall time on the steady clock, one second per case.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

// Stored names may be 65,535 bytes long, and an archive chooses them. A matcher whose cost
// grows with the square of the name length needs minutes for these (measured: over 100 s for
// the second row even optimised); this one needs a few hundredths of a second, a few seconds
// under the sanitizers on a loaded machine, so the bound leaves a wide margin both ways.
TEST(Wildcard, LongNamesStayFast) {
    // 65,000 backslashes then "read.txt": each backslash is a place where a literal backslash of
    // the pattern can start a try.
    const std::string separators = std::string(65000, '\\') + "read.txt";
    struct Case {
        const char* why;
        std::string pattern;
        TWildcardResult expected;
    } cases[] = {
        {"a path of separators", "*\\*\\*.txt", wmMatch},
        {"a path of separators, no match", "*\\*\\*.doc", wmCharMismatch},
        {"star sets over the separators", "*<\\>\\*<\\>\\*<\\>x", wmTextShorter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(MatchPattern(c.pattern, separators), c.expected);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
}

// The shapes of the slow cases above, small enough for the recursion to judge.
TEST(Wildcard, ManyStarShapesAgreeWithTheRecursion) {
    // Patterns of one to five units plus an ending, against texts of up to 24 characters
    // alternating 'a' and backslash with nothing, 'b' or 'c' added; the engine's code is cast to
    // int to compare with the reference's.
    for (const std::string unit : {"*a", "*<a\\>a", "?*a"}) {
        for (int stars = 1; stars <= 5; ++stars) {
            std::string pattern;
            for (int i = 0; i < stars; ++i)
                pattern += unit;
            for (const std::string end : {"*b", "*<a\\>b", "?"}) {
                for (size_t length = 0; length <= 24; ++length) {
                    std::string text;
                    for (size_t k = 0; k < length; ++k)
                        text += k % 2 ? '\\' : 'a';
                    for (const std::string last : {"", "b", "c"}) {
                        SCOPED_TRACE("'" + pattern + end + "' against '" + text + last + "'");
                        EXPECT_EQ(int(MatchPattern(pattern + end, text + last)),
                                  ReferenceMatcher().MatchPattern(pattern + end, text + last));
                    }
                }
            }
        }
    }
}

// Random short patterns and texts over an alphabet rich in the special characters: the shared
// attempts must give the recursion's results, state of the star set included.
TEST(Wildcard, AgreesWithTheRecursionOnRandomInputs) {
    // A fixed seed makes every run see the same pairs.
    std::mt19937 random(20240611);
    const std::string patternAlphabet = "ab*?*<>-!^xA\\";
    const std::string textAlphabet = "abxA-<>\\";
    auto make = [&](const std::string& alphabet, size_t maxLength) {
        std::string s(random() % (maxLength + 1), ' ');
        for (char& c : s)
            c = alphabet[random() % alphabet.size()];
        return s;
    };
    // Half the patterns are made of whole elements, so that sets and star sets (well formed or
    // not) follow literals and each other often enough to matter.
    const std::vector<std::string> tokens = {"*",     "?",        "a",    "b",     "x",
                                             "\\",    "<ab>",     "<!a>", "<a-b>", "*<ab>",
                                             "*<^x>", "*<a-b\\>", "<",    ">",     "-"};
    auto makeFromTokens = [&](size_t maxTokens) {
        std::string s;
        for (size_t n = random() % (maxTokens + 1); n > 0; --n)
            s += tokens[random() % tokens.size()];
        return s;
    };
    int matches = 0;
    for (int i = 0; i < 40000; ++i) {
        // Odd rounds draw characters freely, even rounds join whole tokens.
        const std::string pattern = i % 2 ? make(patternAlphabet, 10) : makeFromTokens(6);
        const std::string text = make(textAlphabet, 10);
        const int expected = ReferenceMatcher().MatchPattern(pattern, text);
        const TWildcardResult got = MatchPattern(pattern, text);
        // The first disagreement is reported with both results and ends the loop.
        if (got != expected) {
            ADD_FAILURE() << "'" << pattern << "' against '" << text << "': " << int(got)
                          << ", the recursion gives " << expected;
            break;
        }
        matches += got == wmMatch;
    }
    // The alphabet must exercise matches too, not only the many ways to fail.
    EXPECT_GT(matches, 1000);
}

// One operation's star set belongs to it alone: a match run in the middle of another (as an
// event handler might) leaves the outer one's set untouched.
TEST(Wildcard, StarSetBelongsToItsOperation) {
    // The state holds one operation's pattern and text with 0-based positions, so ReadStarSet
    // reads the set at 0 and returns 6, the length of "*<0-9>", where 'x' begins.
    TWildcardState outer("*<0-9>x", "12x");
    const size_t behind = ReadStarSet(outer, 0);
    EXPECT_EQ(behind, 6u);
    EXPECT_TRUE(outer.StarSet().Accepts('5'));
    // An unrelated match with its own star set, run while the outer operation is half-way through.
    EXPECT_EQ(MatchPattern("*<a-z>", "abc"), wmMatch);
    EXPECT_TRUE(outer.StarSet().Accepts('5'));
    EXPECT_FALSE(outer.StarSet().Accepts('a'));
    // The outer operation then goes on, once from behind its set and once from the start, and both
    // still match.
    EXPECT_EQ(MatchAfterStar(outer, behind, 0), wmMatch);
    EXPECT_EQ(MatchPattern(outer, 0, 0), wmMatch);
}

} // namespace
