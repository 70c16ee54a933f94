/*
 * Turns driver texts into values and converts between ANSI text and BSTR. Tokenize is the base of
 * both parsers: ParseVersionNumbers splits by blank, "v" and dot, and ParseInitializationText by
 * colon and comma. ReadDecimal then reads the numeric pieces leniently, whereas COM ports and
 * rates are matched strictly and can refuse the whole text. The functions share no state.
 */
#include "Text.h"

#include <limits>

#include "com/oleauto.h"
#include "com/ptr.h"
#include "system/codepage.h"

namespace probedrive {

std::vector<std::string> Tokenize(std::string_view delimiters, std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(delimiters, pos);
        // Only delimiters are left, so trailing ones add no empty piece.
        if (start == std::string_view::npos) break;
        std::size_t end = text.find_first_of(delimiters, start);
        if (end == std::string_view::npos) end = text.size();
        pieces.emplace_back(text.substr(start, end - start));
        pos = end;
    }
    return pieces;
}

bool ContainsText(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

std::int32_t ReadDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The magnitude is built as a positive 64-bit number, so the negative limit is 2147483648, one
    // more than the positive one, and the minimum value can be reached.
    const std::int64_t limit = negative ? -std::int64_t(std::numeric_limits<std::int32_t>::min())
                                        : std::int64_t(std::numeric_limits<std::int32_t>::max());
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping after each digit also keeps the 64-bit product from overflowing, however long
        // the digit run is.
        if (value > limit) value = limit;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

bool VersionPartExceeds(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
    if (a.size() != 4 || b.size() != 4) return false;
    return a[0] > b[0] || a[1] > b[1] || a[2] > b[2];
}

std::vector<std::int32_t> ParseVersionNumbers(std::string_view versionText) {
    std::vector<std::int32_t> numbers(4, 0);
    const auto words = Tokenize(" ", versionText);
    if (words.empty()) return numbers;
    const auto halves = Tokenize("v", words[0]);
    if (halves.size() < 2) return numbers;
    const auto parts = Tokenize(".", halves[1]);
    for (std::size_t i = 0; i < parts.size() && i < 4; ++i) numbers[i] = ReadDecimal(parts[i]);
    return numbers;
}

BSTR AnsiToBstr(std::string_view ansi) noexcept {
    try {
        // Without a 0 byte, find returns npos and substr keeps the whole text.
        const std::u16string text = sys::FromAnsi(ansi.substr(0, ansi.find('\0')));
        return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    } catch (...) {
        // The conversion can throw, and this function is noexcept; null is the one failure signal,
        // which NewBstrOfAnsi turns into an exception.
        return nullptr;
    }
}

BSTR NewBstrOfAnsi(std::string_view ansi) {
    BSTR text = AnsiToBstr(ansi);
    if (!text) throw com::ComError(E_OUTOFMEMORY);
    return text;
}

std::string AnsiOf(BSTR text) {
    return text ? sys::ToAnsi(std::u16string_view(text, SysStringLen(text))) : std::string();
}

std::optional<LONG> SpeedIndexOfRate(std::string_view rateItem) {
    if (rateItem == "9600") return 0;
    if (rateItem == "57600") return 1;
    if (rateItem == "115200") return 2;
    return std::nullopt;
}

namespace {

// "COM1" to "COM255", as the transfer program offers them.
std::optional<LONG> ComPortOfItem(std::string_view item) {
    // The length bound leaves one to three digits, so n cannot exceed 999 below and needs no
    // overflow check. "COM0" and "COM07" are refused here, "COM256" by the range test.
    if (item.size() < 4 || item.size() > 6 || item.substr(0, 3) != "COM" || item[3] == '0') return std::nullopt;
    LONG n = 0;
    for (char c : item.substr(3)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 255) return std::nullopt;
    return n;
}

}  // namespace

// A text without a mode word is not refused: it returns a request whose mode is empty.
// "RS232:COM3,57600,Sync" gives port 3, speed index 1 and a synchronous connection.
std::optional<InitializationRequest> ParseInitializationText(std::string_view text) {
    InitializationRequest request;
    const auto tokens = Tokenize(":", text);
    std::vector<std::string> items;
    // Only the piece between the first and second colon supplies items; without a colon the list
    // stays empty and the defaults hold.
    if (tokens.size() >= 2) items = Tokenize(",", tokens[1]);

    if (ContainsText(text, "SIMULATOR")) {
        request.mode = Simulator;
    } else if (ContainsText(text, "QUORVEL")) {
        request.mode = ModuleOLTS;
        // With fewer than four items the default numbers stay as a set. The cast keeps the low 16
        // bits, so 65537 becomes 1.
        if (items.size() >= 4)
            for (std::size_t i = 0; i < 4; ++i) request.numbers[i] = static_cast<std::uint16_t>(ReadDecimal(items[i]));
    } else if (ContainsText(text, "RS232")) {
        request.mode = RS_232;
        if (!items.empty()) {
            request.comPort = ComPortOfItem(items[0]);
            if (!request.comPort) return std::nullopt;
        }
        if (items.size() >= 2) {
            request.workingSpeed = SpeedIndexOfRate(items[1]);
            if (!request.workingSpeed) return std::nullopt;
        }
        // The second item has already passed as a rate, so in effect the word counts from the
        // third item on.
        for (std::size_t i = 1; i < items.size(); ++i)
            if (ContainsText(items[i], "Sync") || ContainsText(items[i], "SYNC") || ContainsText(items[i], "sync"))
                request.asynchronous = false;
    }
    return request;
}

}  // namespace probedrive
