// Wildcard name matching: the patterns that select entries by their path inside the archive.
//
// A pattern is matched against the whole text, ASCII letters compared without regard to case:
//   *            any run of characters, backslashes included, also an empty one
//   ?            exactly one character
//   <items>      one character that is one of the items; <!items> or <^items>: none of them
//                (an item is a character x or a range x-y of byte values; y below x matches
//                nothing)
//   *<items>     a run of characters that the set accepts (empty only when more pattern
//                follows; at the end of the pattern it needs at least one character)
// Square brackets and the backslash are ordinary characters.
//
// The results are those of the original recursive matcher, quirks included: a rest of stars
// and question marks other than one final star does not match an exhausted text ("a**" does
// not match "a", "*?" does not match "a"), and every nested MatchPattern empties the star set
// in force, so once one attempt of the pattern behind "*<set>" has failed the star stops
// checking what it passes over ("*<abc>x" matches "axax").
//
// Running time. Written as plain recursion, the matcher tries every place where the pattern
// behind each star could start, which is exponential in the number of stars. Here the attempts
// after a star are shared: from a text position where the rest of the pattern is tried, the
// outcome of that attempt and of all later ones depends only on the two positions (the nested
// MatchPattern empties the star set first, so the set in force before does not matter), and it
// is remembered. Each (pattern position, text position) pair is tried at most once, the next
// place where a try can start and the characters a star passes over are found with tables
// built once per match, and so a match takes polynomial time: at worst on the order of the
// square of the pattern length times the text length, and near pattern length times text
// length for ordinary patterns.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// TWildcardResult is the outcome of a match.
enum TWildcardResult : uint8_t {
    wmMatch = 1,        // the pattern matches the whole text
    wmTextLonger = 2,   // the pattern was used up with text left over
    wmTextShorter = 3,  // the text was used up with pattern left over, or a star with a set met
                        // a character it may not pass
    wmSetMismatch = 4,  // a one-character set did not accept the text character
    wmCharMismatch = 5, // a literal pattern character differed from the text character
    wmBadPattern = 6,   // a one-character set in the pattern is malformed
};

// wmUndecided is what MatchAfterStar reports when the pattern behind the star never got a
// chance to start (its first character occurs nowhere in the rest of the text); MatchPattern
// then goes on as if the star had taken one character.
inline constexpr TWildcardResult wmUndecided = static_cast<TWildcardResult>(0);

// TStarSet restricts what a star followed by a set may pass over.
struct TStarSet {
    std::bitset<256> Members;
    bool Inverted = false;

    bool Empty() const { return Members.none(); }
    // Accepts says whether the star may pass over Byte.
    bool Accepts(uint8_t Byte) const { return Members.test(Byte) != Inverted; }
};

// TWildcardState is one match operation: the lower-cased pattern and text, the star set in
// force (shared by every nested call of the operation, so the functions below stay reentrant
// across operations) and what has been worked out so far. Positions count from 0; a call on
// pattern position P and text position T works on the pattern from P and the text from T.
class TWildcardState {
public:
    TWildcardState(std::string_view Pattern, std::string_view Text);

    const std::string& Pattern() const { return FPattern; }
    const std::string& Text() const { return FText; }
    const TStarSet& StarSet() const { return FSets[FStarSet]; }
    // ClearStarSet empties the star set in force, as a star without a set does.
    void ClearStarSet() { FStarSet = 0; }

private:
    friend TWildcardResult MatchPattern(TWildcardState& State, size_t P, size_t T);
    friend TWildcardResult MatchAfterStar(TWildcardState& State, size_t P, size_t T);
    friend size_t ReadStarSet(TWildcardState& State, size_t P);

    // An outcome of the attempts after a star, and the star set in force at their end (the
    // caller goes on with that set).
    struct TOutcome {
        uint8_t Result = 0xFF; // 0xFF: not worked out yet
        uint32_t StarSet = 0;
    };
    // TMemo holds outcomes by (pattern position, text position). Only the few pattern positions
    // where the rest behind a star begins get a row, made on first use: a flat array while the
    // rows together stay small, a hash map of the cells used beyond that.
    class TMemo {
    public:
        TOutcome& At(size_t P, size_t T);
        void Init(size_t Rows, size_t Columns);
        bool Ready() const { return FColumns != 0; }

    private:
        struct TRow {
            std::vector<TOutcome> Dense;
            std::unordered_map<uint32_t, TOutcome> Sparse;
        };
        size_t FColumns = 0;
        size_t FDenseCells = 0;
        std::vector<int32_t> FRowOf; // row index by pattern position, -1 when none yet
        std::vector<TRow> FRows;
    };
    // The star set read at one star: its index in FSets (0, the empty set, when it turned out
    // empty or unclosed) and the position behind its closing '>'.
    struct TReadSet {
        uint32_t Set = 0;
        size_t End = 0;
        bool Read = false;
    };

    // NextStart is the first text position from T on where the rest of the pattern at P (a
    // literal or a one-character set) can start, or the text length.
    size_t NextStart(size_t P, size_t T);
    // FirstRejected is the first text position from T on holding a byte that star set Set may
    // not pass, or the text length.
    size_t FirstRejected(uint32_t Set, size_t T);
    // Attempts runs the tries of the rest at P from text position T (a position where it can
    // start) up to the first decisive one.
    TOutcome Attempts(size_t P, size_t T);

    std::string FPattern, FText;
    std::vector<TStarSet> FSets{TStarSet{}}; // FSets[0] is the empty set
    uint32_t FStarSet = 0;                   // index of the set in force
    std::unordered_map<size_t, TReadSet> FReadSets;
    // Text positions grouped by byte value: those of byte b are FPositions[FFirst[b]] up to
    // FPositions[FFirst[b + 1]], ascending. Built on first use.
    std::vector<uint32_t> FFirst, FPositions;
    // For each star set in use, the first rejected position from every text position on.
    std::vector<std::vector<uint32_t>> FRejected;
    TMemo FAttempts;
    std::vector<size_t> FWalked; // text positions of the walks in progress
};

// MatchPattern matches the pattern from P against the text from T. It empties the star set
// first.
TWildcardResult MatchPattern(TWildcardState& State, size_t P, size_t T);
// MatchAfterStar matches the pattern from P, the rest behind a star (starting with the star
// itself when it has no set), against the text from T, under the star set in force.
TWildcardResult MatchAfterStar(TWildcardState& State, size_t P, size_t T);
// ReadStarSet reads the set of the star at P (which is followed by '<') into the star set in
// force and returns the position behind the closing '>'. A set that is not closed leaves the
// star set empty.
size_t ReadStarSet(TWildcardState& State, size_t P);

// MatchPattern matches a whole pattern against a whole text.
TWildcardResult MatchPattern(std::string_view Pattern, std::string_view Text);
// WildcardMatch is true exactly when MatchPattern gives wmMatch.
bool WildcardMatch(std::string_view Pattern, std::string_view Text);
