// The names of the fibres of one cable read from the handheld, made unique in the order the
// fibres are read: a name that an earlier fibre of the cable already holds becomes the first of
// "name (1)", "name (2)", ... that none holds. Names are compared exactly, as the bytes of their
// ANSI text, case included. So three fibres named F1 become F1, F1 (1) and F1 (2), and fibres
// named "A (1)", "A", "A" become "A (1)", "A", "A (2)".
//
// Each name costs one look-up in the set of the names handed out, plus the suffixes it skips:
// per base name the search starts after the last suffix handed out, since the names taken only
// grow, so N equal names cost O(N) in all.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace formatworks::handheld {

class UniqueFiberNames {
public:
    // The name handed out for the next fibre, whose stored name is `base`.
    std::string Take(const std::string& base);

private:
    std::unordered_set<std::string> m_taken;
    std::unordered_map<std::string, std::int64_t> m_nextSuffix;   // per base name, from 1
};

}  // namespace formatworks::handheld
