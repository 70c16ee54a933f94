// The handheld's cable and fibre tables as Vuraza640 keeps them: what the driver's status
// blocks hold, which entries count as present, how many fibres each cable key has, and the
// arrays handed to the client.
//
// A table holds two 32-bit values per entry, as the driver gives them (each a 16-bit word
// widened with its sign): the entry's status word, then a second value (for a fibre, the key
// of its cable). Only the low byte of a status word is looked at:
//
//   bit   set                              clear
//   0     the entry is empty               the entry holds a record
//   1     the record is valid              the record was deleted
//   2     the record was not transferred   the record was transferred
//
// An entry is present when it is neither empty nor deleted: bit 0 clear and bit 1 set.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "com/oleauto.h"
#include "com/types.h"

namespace formatworks::handheld {

using StatusTable = std::vector<LONG>;

inline constexpr LONG kEntriesPerBlock = 128;
inline constexpr LONG kValuesPerEntry = 2;
inline constexpr LONG kValuesPerBlock = kEntriesPerBlock * kValuesPerEntry;
// The handheld counts its table entries in 16 bits.
inline constexpr LONG kMaxEntries = 0xFFFF;

struct EntryStatus {
    bool empty;
    bool transferred;
    bool deleted;
};
EntryStatus DecodeStatus(LONG word);

inline std::size_t EntryCount(const StatusTable& table) { return table.size() / kValuesPerEntry; }
bool IsPresent(const StatusTable& table, std::size_t entry);
inline LONG SecondValue(const StatusTable& table, std::size_t entry) { return table[entry * kValuesPerEntry + 1]; }
std::size_t CountPresent(const StatusTable& table);

// The number of entries of a table as the driver reports it: a 16-bit count, widened with its
// sign, so that 0x8000 and above arrive negative. Throws E_UNEXPECTED for a value that no
// 16-bit count gives.
LONG TableSize(LONG reported);
// The blocks that hold `entries` entries: the last one may be partly used.
inline LONG BlockCount(LONG entries) { return (entries + kEntriesPerBlock - 1) / kEntriesPerBlock; }
// Appends the first `entries` entries (at most 128) of one status block. A block that is not a
// one-dimensional VT_I4 array of 256 values throws E_UNEXPECTED and appends nothing.
void AppendStatusBlock(SAFEARRAY* block, LONG entries, StatusTable& table);

// The number of present entries per second value (the fibres of each cable key), in one pass.
std::unordered_map<LONG, LONG> CountPresentBySecondValue(const StatusTable& table);

// New one-dimensional arrays with lower bound 0, owned by the caller: of 32-bit integers
// (VT_I4), and of texts (VT_BSTR, which takes the strings over). Both throw on failure.
SAFEARRAY* NewLongArray(const std::vector<LONG>& values);
SAFEARRAY* NewTextArray(std::vector<BSTR>& texts);

// The cable key a file name names: a leading decimal integer (leading blanks, an optional sign,
// then digits up to the first other character); a text that starts with no digit gives 0.
// False when the number does not fit 32 bits (it then names no cable).
bool ParseCableKey(std::u16string_view text, LONG& key);

}  // namespace formatworks::handheld
