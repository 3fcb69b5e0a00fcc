#pragma once

// A hash and a comparison of short UTF-16 texts for the formula memos, four
// characters at a time, so that looking a text up costs a fraction of
// evaluating it. Equal hashes are easy to make; in the memos they only cost
// a calculation.

#include <cstdint>
#include <cstring>

namespace varek {

inline uint64_t HashText(const char16_t* chars, int64_t n, uint64_t seed = 0) {
    constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15u;
    uint64_t h = (seed ^ uint64_t(n)) * kMultiplier;
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t word;
        std::memcpy(&word, chars + i, sizeof word);
        // One multiplication a round: the rounds form a chain, so its
        // latency is the hash's cost. The end folds the high bits down.
        h = (h + word) * kMultiplier;
    }
    // The last characters one at a time: a copy of a few bytes into the
    // word would be a call, and the word's load would wait for it.
    if (i < n) {
        uint64_t word = 0;
        for (int shift = 0; i < n; ++i, shift += 16)
            word |= uint64_t(chars[i]) << shift;
        h = (h + word) * kMultiplier;
    }
    return (h ^ h >> 29) * kMultiplier;
}

// Whether the n characters at a and at b are the same, compared four at a
// time: std::equal would call memcmp, which costs more for a few characters.
inline bool SameText(const char16_t* a, const char16_t* b, int64_t n) {
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y)
            return false;
    }
    for (; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The slot of a table of 2 to the bits entries that hash h falls to.
constexpr size_t HashSlot(uint64_t h, int bits) { return size_t(h >> (64 - bits)); }

}  // namespace varek
