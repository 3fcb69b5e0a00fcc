#pragma once

// A hash of short UTF-16 texts for the formula memos, four characters at a
// time, so that looking a text up costs a fraction of evaluating it. Equal
// hashes are easy to make; in the memos they only cost a calculation.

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
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    // The last characters one at a time: a copy of a few bytes into the
    // word would be a call, and the word's load would wait for it.
    if (i < n) {
        uint64_t word = 0;
        for (int shift = 0; i < n; ++i, shift += 16)
            word |= uint64_t(chars[i]) << shift;
        h = (h ^ word) * kMultiplier;
    }
    return h * kMultiplier;
}

// The slot of a table of 2 to the bits entries that hash h falls to.
constexpr size_t HashSlot(uint64_t h, int bits) { return size_t(h >> (64 - bits)); }

}  // namespace varek
