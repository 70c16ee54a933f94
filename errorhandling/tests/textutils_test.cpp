// FormatString: exact texts, never cut, in the "C" conventions.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>

#include "comma_locale.h"
#include "errorhandling/TextUtils.h"
#include "system/process.h"

namespace {

using QuorvelError::FormatString;

// One string serves every step and still holds the text of the step before, so these cases also
// show that FormatString replaces its target instead of appending to it.
TEST(FormatString, Cases) {
    std::string s = "previous";
    FormatString(s, "%.2f", 3.14159);
    EXPECT_EQ(s, "3.14");
    FormatString(s, "%.0f", 2.5);
    EXPECT_EQ(s, "2");   // the runtime library rounds an exact half to even
    FormatString(s, "%.0f", 3.5);
    EXPECT_EQ(s, "4");
    FormatString(s, "%d%%", 50);
    EXPECT_EQ(s, "50%");
    // An empty result has to clear the target; "50%" from the step above must not survive.
    FormatString(s, "%s", "");
    EXPECT_EQ(s, "");
    // Width pads on the left by default and on the right with "-": "ab" in five columns gets three
    // leading spaces, 7 in four columns gets three trailing ones.
    FormatString(s, "%c|%5s|%-4d|%#x", 'A', "ab", 7, 255);
    EXPECT_EQ(s, "A|   ab|7   |0xff");
}

TEST(FormatString, LongFormatWithoutConversion) {
    const std::string format(200, 'x');
    std::string s;
    FormatString(s, "%s", format.c_str());
    EXPECT_EQ(s, format);
    std::string literal;
    // With no conversion to expand, the result is as long as the format itself: two adjacent
    // literals of 70 characters, joined by the compiler into 140.
    FormatString(literal,
                 "0123456789012345678901234567890123456789012345678901234567890123456789"
                 "0123456789012345678901234567890123456789012345678901234567890123456789");
    EXPECT_EQ(literal.size(), 140u);
}

TEST(FormatString, NothingIsCut) {
    const std::string text(300, 'q');
    std::string s;
    FormatString(s, "%s", text.c_str());
    EXPECT_EQ(s, text);

    // Conversions whose text is longer than any fixed estimate.
    FormatString(s, "%f", 1e300);
    EXPECT_EQ(s.size(), 301u + 7u);   // 301 digits, the point and six decimals
    FormatString(s, "%E", 1e300);
    EXPECT_EQ(s, "1.000000E+300");
    // The star takes its width from the argument list, so 400 is the width and 1 the value: 399
    // spaces, then the digit.
    FormatString(s, "%*d", 400, 1);
    EXPECT_EQ(s.size(), 400u);
    EXPECT_EQ(s.back(), '1');
    // "0." followed by 200 decimals gives 202 characters.
    FormatString(s, "%.200f", 0.5);
    EXPECT_EQ(s.size(), 202u);
}

// Each conversion with an exponent writes it with a sign and at least three digits, as the
// formats' own platform does; expected texts are Python's "%" formatting with the exponent
// widened by hand. Nothing but the exponent of a number changes.
TEST(FormatString, ExponentsHaveThreeDigits) {
    // The formatted text is held as a std::string because f returns a temporary; the other two
    // members point at literals, which outlive the table.
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    };
    // Deduced argument types reach the variadic call unchanged, so 1.5L stays a long double as
    // "%.1Le" requires.
    auto f = [](const char* format, auto... args) {
        std::string s = "previous";
        FormatString(s, format, args...);
        return s;
    };
    const Case cases[] = {
        {"an integer in a literal", f(" (%d)", 3), " (3)"},
        {"two-digit exponent widened", f("%.10e", 1.5), "1.5000000000e+000"},
        {"negative exponent widened", f("%.10e", 0.001), "1.0000000000e-003"},
        {"three digits kept", f("%.10e", 1e300), "1.0000000000e+300"},
        {"a subnormal value", f("%.10e", 1e-310), "1.0000000000e-310"},
        {"upper case", f("%E", 1.5e20), "1.500000E+020"},
        {"%g in exponent form", f("%g", 1e-5), "1e-005"},
        {"%G in exponent form", f("%G", 1.5e20), "1.5E+020"},
        {"%g in fixed form", f("%g", 0.25), "0.25"},
        {"the width counts the widened exponent", f("[%11.3e]", 1.5), "[ 1.500e+000]"},
        {"left-justified", f("[%-11.3e]", 1.5), "[1.500e+000 ]"},
        {"zero-filled after the sign", f("[%013.3e]", -1.5), "[-001.500e+000]"},
        {"a width from an argument", f("[%*.1e]", 9, 2.0), "[ 2.0e+000]"},
        {"a negative width from an argument", f("[%*.1e]", -9, 2.0), "[2.0e+000 ]"},
        {"a precision from an argument", f("%.*e", 2, 0.5), "5.00e-001"},
        {"long double", f("%.1Le", 1.5L), "1.5e+000"},
        {"infinity has no exponent", f("[%6e]", HUGE_VAL), "[   inf]"},
        {"%s text is never touched", f("%s %e", "1e-05", 1e-5), "1e-05 1.000000e-005"},
        {"the literal format is never touched", f("e-05 %.1e e+07", 10.0), "e-05 1.0e+001 e+07"},
        {"%f is not an exponent form", f("%.2f", 1e-5), "0.00"},
        {"%a is left as the library writes it", f("%a", 1.0), "0x1p+0"},
        {"percent, char, string, pointer-sized", f("%%%c%s%zu%lld", 'x', "y", std::size_t{7}, -8LL), "%xy7-8"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;

    std::string whole;
    FormatString(whole, "%f", 1e300);
    EXPECT_EQ(whole.size(), 308u);
    // 1e300 has no exact binary form; these are the leading digits of the nearest double, so
    // padding with zeros after some 17 significant digits would fail here.
    EXPECT_EQ(whole.substr(0, 20), "10000000000000000525");
    EXPECT_EQ(whole.substr(whole.size() - 7), ".000000");
}

// Formats the compiler would refuse to check.
void Unchecked(std::string& target, const char* format, ...) {
    va_list args;
    va_start(args, format);
    QuorvelError::FormatStringV(target, format, args);
    va_end(args);
}

TEST(FormatString, MalformedFormatsGiveAnEmptyText) {
    // A positional argument, a percent sign at the very end and an unknown conversion letter. The
    // valid start "abc " must not be kept either.
    for (const char* format : {"%1$d", "abc %", "%w"}) {
        std::string s = "previous";
        Unchecked(s, format, 5);
        EXPECT_EQ(s, "") << format;
    }
}

TEST(FormatString, FullStopWhateverTheHostLocale) {
    std::string madeFolder;
    const locale_t comma = ehtest::CommaLocale(madeFolder);
    // Built after CommaLocale has run, because it copies the folder name. Its destructor also runs
    // when the test is skipped, and the error_code overload keeps a failed removal from throwing
    // there.
    struct Cleanup {
        std::string folder;
        ~Cleanup() {
            std::error_code ec;
            if (!folder.empty()) std::filesystem::remove_all(folder, ec);
        }
    } cleanup{madeFolder};
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma can be had here";
    // uselocale changes the locale of the calling thread only and returns the one to put back.
    const locale_t previous = uselocale(comma);
    char check[32];
    // The control: plain snprintf has to give "1,5" here, otherwise the locale was not in force
    // and the full stop from FormatString would prove nothing.
    std::snprintf(check, sizeof check, "%.1f", 1.5);
    std::string s;
    FormatString(s, "%.1f", 1.5);
    // The thread must leave the locale before it is freed, since freeing one still in use is
    // undefined.
    uselocale(previous);
    freelocale(comma);
    EXPECT_STREQ(check, "1,5");
    EXPECT_EQ(s, "1.5");
}

}  // namespace
