// Wavelengths in whole nanometres: the rule every writer of the suite shares.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "tallyworks/tallyworks.h"
#include "tallyworks/wavelength.h"

namespace {

using tallyworks::WholeNanometres;

// A wavelength as the handheld keeps it: a 32-bit float of metres, widened.
double AsFloat(double nm) { return static_cast<double>(static_cast<float>(nm * 1e-9)); }

TEST(WholeNanometres, ValuesJustBelowAWholeNanometreCountAsItAndOthersAreTruncated) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double metres;
        std::optional<LONG> nm;
    } cases[] = {
        {"0.0005 nm below", 1549.9995e-9, 1550},
        {"0.0009 nm below", 1549.9991e-9, 1550},
        {"0.0011 nm below", 1549.9989e-9, 1549},
        {"0.002 nm below", 1549.998e-9, 1549},
        {"0.9 nm above", 1310.9e-9, 1310},
        {"0.5 nm above", 1550.5e-9, 1550},
        {"a hair above", 1550.0004e-9, 1550},
        {"exact", 1.55e-6, 1550},
        {"exact, below 1000 nm", 850e-9, 850},
        {"a hair below 1 nm", 0.9999e-9, 1},
        {"zero", 0.0, 0},
        {"negative: toward zero", -1549.9999e-9, -1549},
        {"the largest 32-bit value", 2147483647e-9, 2147483647},
        {"beyond 32 bits", 3.0, std::nullopt},
        {"within 0.001 nm below 2^31", 2147483647.9995e-9, std::nullopt},
        {"far below -2^31", -3.0, std::nullopt},
        {"NaN", nan, std::nullopt},
        {"the not-measured marker", tallyworks::NotMeasuredValue(), std::nullopt},
        {"infinity", inf, std::nullopt},
        {"minus infinity", -inf, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(WholeNanometres(c.metres), c.nm) << c.what << ": " << c.metres;
}

// The handheld's floats of its usual wavelengths, four of which lie just below the nanometre
// (1550 nm is 1549.99998 nm, 850 nm 849.99999 nm), read as the wavelength itself.
TEST(WholeNanometres, TheHandheldsFloatsReadAsTheirWavelengths) {
    int below = 0;
    for (LONG nm : {850, 1300, 1310, 1490, 1550, 1625, 1650}) {
        const double metres = AsFloat(nm);
        if (std::trunc(metres * 1e9) < nm) ++below;
        EXPECT_EQ(WholeNanometres(metres), nm) << metres * 1e9;
    }
    EXPECT_EQ(below, 4) << "850, 1550, 1625 and 1650 nm lie below their nanometre";
}

}  // namespace
