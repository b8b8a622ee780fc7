#include "unzip/wildcard.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <stdexcept>

namespace {

// Only A to Z are folded: other bytes, letters beyond ASCII included, compare as they are.
std::string LowerAscii(std::string_view Text) {
    std::string out(Text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

uint8_t Byte(char c) {
    return static_cast<uint8_t>(c);
}

// Up to this many cells the attempts are remembered in flat rows (a few kilobytes for the usual
// pattern and path); further rows are hash maps of the cells actually used.
constexpr size_t kDenseLimit = size_t{1} << 20;

// One-character set "<...>" at P[p] == '<' against the text byte C. On acceptance p stands
// behind the closing '>' and the result is wmUndecided; otherwise the result is the mismatch
// or the malformation found. The items are read only until a member turns up, so a malformed
// item behind it goes unnoticed, but the set must still be closed.
TWildcardResult MatchOneCharSet(const std::string& P, size_t& p, uint8_t C) {
    const size_t m = P.size();
    if (++p >= m) return wmBadPattern;
    bool inverted = false;
    if (P[p] == '!' || P[p] == '^') {
        inverted = true;
        if (++p >= m) return wmBadPattern;
    }
    if (P[p] == '>') return wmBadPattern; // an empty set
    bool member = false;
    do {
        const size_t first = p;
        size_t last = p;
        if (++p >= m) return wmBadPattern;
        if (P[p] == '-') {
            last = ++p;
            if (p >= m || P[p] == '>') return wmBadPattern;
            ++p;
        }
        if (p >= m) return wmBadPattern;
        member = Byte(P[first]) <= C && C <= Byte(P[last]);
    } while (!member && P[p] != '>');
    if (member == inverted) return wmSetMismatch;
    if (member) {
        while (p < m && P[p] != '>')
            ++p;
        if (p >= m) return wmBadPattern;
    }
    ++p;
    return wmUndecided;
}

} // namespace

void TWildcardState::TMemo::Init(size_t Rows, size_t Columns) {
    FColumns = Columns;
    FRowOf.assign(Rows, -1);
}

TWildcardState::TOutcome& TWildcardState::TMemo::At(size_t P, size_t T) {
    if (FRowOf[P] < 0) {
        FRowOf[P] = static_cast<int32_t>(FRows.size());
        TRow& row = FRows.emplace_back();
        if (FDenseCells + FColumns <= kDenseLimit) {
            row.Dense.resize(FColumns);
            FDenseCells += FColumns;
        }
    }
    TRow& row = FRows[static_cast<size_t>(FRowOf[P])];
    // Text positions are below 2^32: the constructor sees to it.
    return row.Dense.empty() ? row.Sparse[static_cast<uint32_t>(T)] : row.Dense[T];
}

TWildcardState::TWildcardState(std::string_view Pattern, std::string_view Text)
    : FPattern(LowerAscii(Pattern)), FText(LowerAscii(Text)) {
    constexpr size_t limit = std::numeric_limits<uint32_t>::max() - 1;
    if (FPattern.size() > limit || FText.size() > limit)
        throw std::length_error("wildcard pattern or text too long");
}

size_t TWildcardState::NextStart(size_t P, size_t T) {
    const size_t n = FText.size();
    if (T >= n) return n;
    if (FPattern[P] == '<') return T;
    if (FFirst.empty()) {
        FFirst.assign(257, 0);
        for (char c : FText)
            ++FFirst[Byte(c) + 1];
        for (size_t b = 1; b <= 256; ++b)
            FFirst[b] += FFirst[b - 1];
        FPositions.resize(n);
        std::vector<uint32_t> fill(FFirst.begin(), FFirst.end() - 1);
        for (size_t k = 0; k < n; ++k)
            FPositions[fill[Byte(FText[k])]++] = static_cast<uint32_t>(k);
    }
    const uint8_t b = Byte(FPattern[P]);
    const uint32_t* begin = FPositions.data() + FFirst[b];
    const uint32_t* end = FPositions.data() + FFirst[b + 1];
    const uint32_t* at = std::lower_bound(begin, end, static_cast<uint32_t>(T));
    return at == end ? n : *at;
}

size_t TWildcardState::FirstRejected(uint32_t Set, size_t T) {
    const size_t n = FText.size();
    if (FRejected.size() <= Set) FRejected.resize(Set + 1);
    std::vector<uint32_t>& first = FRejected[Set];
    if (first.empty()) {
        first.resize(n + 1);
        first[n] = static_cast<uint32_t>(n);
        for (size_t k = n; k-- > 0;)
            first[k] = FSets[Set].Accepts(Byte(FText[k])) ? first[k + 1] : static_cast<uint32_t>(k);
    }
    return first[std::min(T, n)];
}

// The tries of the rest at P, from a text position T where it can start: each try is a nested
// MatchPattern; a match ends them, and so does a character that the star set left in force by
// the last try may not pass (on the try's own position or on those skipped up to the next
// one). When the text runs out, the last try's result stands. Nothing here depends on the star
// set in force before the first try, so the outcome is remembered for every position walked.
TWildcardState::TOutcome TWildcardState::Attempts(size_t P, size_t T) {
    const size_t n = FText.size();
    if (!FAttempts.Ready()) FAttempts.Init(FPattern.size() + 1, n + 1);
    // The positions walked go on a stack shared with nested walks, which leave it as they
    // found it.
    const size_t base = FWalked.size();
    TOutcome out;
    for (size_t t = T;;) {
        if (const TOutcome known = FAttempts.At(P, t); known.Result != 0xFF) {
            out = known;
            break;
        }
        FWalked.push_back(t);
        const TWildcardResult result = MatchPattern(*this, P, t);
        out = {result, FStarSet};
        if (result == wmMatch) break;
        const size_t next = NextStart(P, t + 1);
        if (!FSets[FStarSet].Empty() && FirstRejected(FStarSet, t) < next) {
            out.Result = wmTextShorter;
            break;
        }
        if (next >= n) break;
        t = next;
    }
    for (size_t k = base; k < FWalked.size(); ++k)
        FAttempts.At(P, FWalked[k]) = out;
    FWalked.resize(base);
    FStarSet = out.StarSet;
    return out;
}

TWildcardResult MatchPattern(TWildcardState& State, size_t P, size_t T) {
    const std::string& pattern = State.FPattern;
    const std::string& text = State.FText;
    const size_t m = pattern.size(), n = text.size();
    size_t p = std::min(P, m), t = std::min(T, n);
    State.FStarSet = 0;
    if (m - p == 1 && pattern[p] == '*') return wmMatch;
    TWildcardResult R = wmUndecided;
    while (R == wmUndecided && p < m) {
        if (t >= n) return pattern[p] == '*' && p == m - 1 ? wmMatch : wmTextShorter;
        if (pattern[p] == '*') {
            if (p + 1 < m && pattern[p + 1] == '<') {
                p = ReadStarSet(State, p);
                if (State.StarSet().Empty()) return wmTextShorter;
            } else {
                State.ClearStarSet();
            }
            R = MatchAfterStar(State, p, t);
            // Still undecided only when the rest never started: the star is taken to have
            // passed over one character and the pattern goes on one step further.
            ++p;
            ++t;
        } else if (pattern[p] == '<') {
            const TWildcardResult set = MatchOneCharSet(pattern, p, Byte(text[t]));
            if (set != wmUndecided) return set;
            ++t;
        } else {
            if (pattern[p] != '?' && pattern[p] != text[t]) R = wmCharMismatch;
            ++p;
            ++t;
        }
    }
    if (R == wmUndecided) return t >= n ? wmMatch : wmTextLonger;
    return R;
}

TWildcardResult MatchAfterStar(TWildcardState& State, size_t P, size_t T) {
    const std::string& pattern = State.FPattern;
    const size_t m = pattern.size(), n = State.FText.size();
    size_t p = std::min(P, m), t = std::min(T, n);
    // The rest is empty when a star set ends the pattern: the star must then take all the
    // text that is left.
    const bool rest = p < m;
    // Further stars add nothing; each question mark takes one character.
    while (rest && t < n && p < m && (pattern[p] == '*' || pattern[p] == '?')) {
        if (pattern[p] == '?') ++t;
        ++p;
    }
    if (t >= n) return wmTextShorter;
    if (rest && p >= m) return wmMatch;
    const uint32_t set = State.FStarSet;
    const bool restricted = !State.FSets[set].Empty();
    if (!rest) return restricted && State.FirstRejected(set, t) < n ? wmTextShorter : wmMatch;
    // The rest can only start where its first character occurs (a set can start anywhere);
    // the star passes over everything before that place, under the set in force.
    const size_t start = State.NextStart(p, t);
    if (restricted && State.FirstRejected(set, t) < start) return wmTextShorter;
    if (start >= n) return wmUndecided;
    return static_cast<TWildcardResult>(State.Attempts(p, start).Result);
}

size_t ReadStarSet(TWildcardState& State, size_t P) {
    TWildcardState::TReadSet& read = State.FReadSets[P];
    if (!read.Read) {
        const std::string& pattern = State.FPattern;
        const size_t m = pattern.size();
        assert(P + 1 < m && pattern[P] == '*' && pattern[P + 1] == '<');
        TStarSet set;
        size_t p = P + 2;
        bool closed = false;
        if (p < m) {
            if (pattern[p] == '^' || pattern[p] == '!') {
                set.Inverted = true;
                ++p;
            }
            while (p < m && pattern[p] != '>') {
                if (p + 1 < m && pattern[p + 1] == '-') {
                    // x-y adds the byte values from x to y; nothing when y is below x or missing.
                    if (p + 2 < m)
                        for (unsigned c = Byte(pattern[p]); c <= Byte(pattern[p + 2]); ++c)
                            set.Members.set(c);
                    p += 2;
                } else {
                    set.Members.set(Byte(pattern[p]));
                }
                ++p;
            }
            closed = p < m;
            if (closed) ++p;
        }
        read.End = p;
        read.Read = true;
        if (closed && !set.Empty()) {
            read.Set = static_cast<uint32_t>(State.FSets.size());
            State.FSets.push_back(set);
        }
    }
    State.FStarSet = read.Set;
    return read.End;
}

TWildcardResult MatchPattern(std::string_view Pattern, std::string_view Text) {
    TWildcardState state(Pattern, Text);
    return MatchPattern(state, 0, 0);
}

bool WildcardMatch(std::string_view Pattern, std::string_view Text) {
    return MatchPattern(Pattern, Text) == wmMatch;
}
