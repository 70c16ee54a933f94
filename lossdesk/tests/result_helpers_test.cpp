// The result helpers: where a wavelength stands in a list, list equality, file extensions.
#include <gtest/gtest.h>

#include "data/ResultHelpers.h"

namespace {

using namespace lossdesk::modResults;

// Checks three free functions against tables of cases, with no shell, view or cable involved. Each
// test walks its local table with EXPECT_EQ, so a wrong row is reported by its label or path and
// the rows after it still run. The rows share no state, so they can be reordered or extended
// freely.
TEST(ResultHelpers, IndexOfValue) {
    struct Case {
        const char* what;
        std::vector<double> list;
        double value;
        // Positions count from 1: 1.55e-6 in second place gives 2. A value not found gives the
        // size plus 1, so a result above the list's size means absent.
        int expected;
    };
    const Case cases[] = {
        {"second element", {1.31e-6, 1.55e-6}, 1.55e-6, 2},
        {"absent: count + 1", {1.31e-6, 1.55e-6}, 1.625e-6, 3},
        {"empty list", {}, 1.55e-6, 1},
        {"first of two equal", {1.55e-6, 1.55e-6}, 1.55e-6, 1},
        {"exact comparison: one ulp off is absent", {1.55e-6}, std::nextafter(1.55e-6, 1.0), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(IndexOfValue(c.list, c.value), c.expected) << c.what;
}

TEST(ResultHelpers, AreArraysEqual) {
    struct Case {
        const char* what;
        // A list can also be absent, which is not the same as empty: two empty lists are equal,
        // two absent ones are not.
        WavelengthList first, second;
        bool expected;
    };
    const Case cases[] = {
        {"same lists", std::vector{1.31e-6, 1.55e-6}, std::vector{1.31e-6, 1.55e-6}, true},
        {"different lengths", std::vector{1.31e-6}, std::vector{1.31e-6, 1.55e-6}, false},
        {"two empty lists", std::vector<double>{}, std::vector<double>{}, true},
        {"a list and an absent one", std::vector{1.31e-6}, std::nullopt, false},
        {"two absent lists", std::nullopt, std::nullopt, false},
        {"one element differs", std::vector{1.31e-6, 1.55e-6}, std::vector{1.31e-6, 1.625e-6}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(AreArraysEqual(c.first, c.second), c.expected) << c.what;
}

TEST(ResultHelpers, GetFileExtension) {
    struct Case {
        const char* path;
        // The text after the last dot of the last path component; without a dot the whole
        // component comes back.
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\Data\\cable.Report.csv", "csv"},
        {"C:\\Data\\cable.", ""},
        {"C:\\Data\\cable", "cable"},
        {"C:\\Data.dir\\cable", "cable"},
        {"", ""},
        {"C:/Data/cable.txt", "txt"},
        // "/" separates components too (paths are Linux paths): not "dir/cable".
        {"C:/Data.dir/cable", "cable"},
        {"/home/u/results.d/cable.OLTS", "OLTS"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetFileExtension(QString::fromUtf8(c.path)).toStdString(), c.expected) << c.path;
}

}  // namespace
