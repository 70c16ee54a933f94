/*
 * Joins the driver's status blocks into one flat table, answers which entries are present, and
 * builds the arrays for the client. Blocks must be appended in order, because entry i is found by
 * position, at values 2i and 2i + 1. Both counts rest on IsPresent, which rests on DecodeStatus,
 * so the meaning of the status bits is settled in one place.
 */
#include "HandheldTables.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "com/safearray.h"
#include "errorhandling/MethodFrame.h"

namespace formatworks::handheld {

namespace {
constexpr LONG kEmptyBit = 0x01;
constexpr LONG kValidBit = 0x02;
constexpr LONG kNotTransferredBit = 0x04;
}  // namespace

// Bits 1 and 2 are inverted: word 0x02 is a transferred record, 0x06 one not yet transferred, and
// 0x00 a deleted one.
EntryStatus DecodeStatus(LONG word) {
    return EntryStatus{(word & kEmptyBit) != 0, (word & kNotTransferredBit) == 0, (word & kValidBit) == 0};
}

// An entry past the end counts as absent, so callers need no range check of their own.
bool IsPresent(const StatusTable& table, std::size_t entry) {
    if (entry >= EntryCount(table)) return false;
    const EntryStatus status = DecodeStatus(table[entry * kValuesPerEntry]);
    return !status.empty && !status.deleted;
}

std::size_t CountPresent(const StatusTable& table) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < EntryCount(table); ++i) count += IsPresent(table, i) ? 1 : 0;
    return count;
}

LONG TableSize(LONG reported) {
    XCHECK_COND(reported >= -0x8000 && reported <= kMaxEntries, E_UNEXPECTED);
    // For example, -1 becomes 65535 and -0x8000 becomes 32768; a count that arrives already
    // unsigned is returned unchanged.
    return reported < 0 ? reported + 0x10000 : reported;
}

void AppendStatusBlock(SAFEARRAY* block, LONG entries, StatusTable& table) {
    XCHECK_COND(block != nullptr && SafeArrayGetDim(block) == 1, E_UNEXPECTED);
    VARTYPE vt = VT_EMPTY;
    LONG lower = 0, upper = -1;
    XCHECK_COND(SUCCEEDED(SafeArrayGetVartype(block, &vt)) && vt == VT_I4, E_UNEXPECTED);
    XCHECK_COND(SUCCEEDED(SafeArrayGetLBound(block, 1, &lower)) && SUCCEEDED(SafeArrayGetUBound(block, 1, &upper)),
                E_UNEXPECTED);
    // Computed in 64 bits, since the difference of two extreme 32-bit bounds would overflow.
    XCHECK_COND(static_cast<std::int64_t>(upper) - lower + 1 == kValuesPerBlock, E_UNEXPECTED);
    const com::SafeArrayAccess access(block);
    const LONG* values = access.Data<LONG>();
    // `entries` may be the number still to come, but must not be negative: with 300, 172 and 44
    // left, three blocks add 128, 128 and 44.
    const LONG used = entries < kEntriesPerBlock ? entries : kEntriesPerBlock;
    table.insert(table.end(), values, values + used * kValuesPerEntry);
}

std::unordered_map<LONG, LONG> CountPresentBySecondValue(const StatusTable& table) {
    // A key without present entries gets no item, so a failed lookup means 0.
    std::unordered_map<LONG, LONG> counts;
    for (std::size_t i = 0; i < EntryCount(table); ++i)
        if (IsPresent(table, i)) ++counts[SecondValue(table, i)];
    return counts;
}

SAFEARRAY* NewLongArray(const std::vector<LONG>& values) {
    com::SafeArray array = com::SafeArray::Vector(VT_I4, static_cast<ULONG>(values.size()));
    if (!values.empty()) {
        const com::SafeArrayAccess access(array.Get());
        std::copy(values.begin(), values.end(), access.Data<LONG>());
    }
    return array.Detach();
}

SAFEARRAY* NewTextArray(std::vector<BSTR>& texts) {
    com::SafeArray array = com::SafeArray::Vector(VT_BSTR, static_cast<ULONG>(texts.size()));
    if (!texts.empty()) {
        const com::SafeArrayAccess access(array.Get());
        BSTR* slots = access.Data<BSTR>();
        // Each string moves to the array and leaves null behind, so it never has two owners.
        for (std::size_t i = 0; i < texts.size(); ++i) slots[i] = std::exchange(texts[i], nullptr);
    }
    return array.Detach();
}

bool ParseCableKey(std::u16string_view text, LONG& key) {
    std::size_t at = 0;
    const auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (at < text.size() && blank(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        value = value * 10 + (text[at] - u'0');
        // Checked at every digit, so the multiplication cannot overflow. 0x80000000 still passes
        // here because its negative fits in 32 bits; without a minus sign it is refused below.
        if (value > 0x80000000LL) return false;
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL) return false;
    key = static_cast<LONG>(value);
    return true;
}

}  // namespace formatworks::handheld
