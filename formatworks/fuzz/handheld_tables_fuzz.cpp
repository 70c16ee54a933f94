// Fuzz target of what the handheld reader takes from the driver without a schema of its own:
// status blocks of any shape with any count, fibre names, and the key texts of file names.
// The first byte chooses:
//   0  a table: reported count (4 bytes, little-endian), element type (1 byte: 0 VT_I4, 1 VT_R8,
//      2 VT_I2), element count (2 bytes, at most 1024), then 32-bit values; the same block is
//      handed in for every block the count asks for;
//   1  fibre names, separated by line feeds, made unique in order;
//   2  a file name (UTF-16 units, little-endian) read as a cable key.
// A table is taken whole or refused with E_UNEXPECTED; names come out distinct, each beginning
// with its stored name; the sanitizers catch any read past what was given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "FiberNames.h"
#include "HandheldTables.h"
#include "com/safearray.h"
#include "errorhandling/Exceptions.h"

namespace {

using namespace formatworks::handheld;

std::uint32_t Read32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void Table(const std::uint8_t* data, std::size_t size) {
    if (size < 7) return;
    const LONG reported = static_cast<LONG>(Read32(data));
    const VARTYPE types[] = {VT_I4, VT_R8, VT_I2};
    const VARTYPE vt = types[data[4] % 3];
    const ULONG count = (std::uint32_t(data[5]) | std::uint32_t(data[6]) << 8) % 1025;
    data += 7;
    size -= 7;
    com::SafeArray block = com::SafeArray::Vector(vt, count);
    {
        const com::SafeArrayAccess access(block.Get());
        for (ULONG i = 0; i < count && (i + 1) * 4 <= size; ++i) {
            const LONG value = static_cast<LONG>(Read32(data + i * 4));
            if (vt == VT_I4) access.Data<LONG>()[i] = value;
            if (vt == VT_R8) access.Data<double>()[i] = value;
            if (vt == VT_I2) access.Data<SHORT>()[i] = static_cast<SHORT>(value);
        }
    }
    StatusTable table;
    try {
        const LONG entries = TableSize(reported);
        if (entries < 0 || entries > kMaxEntries) __builtin_trap();
        for (LONG b = 0; b < BlockCount(entries); ++b) AppendStatusBlock(block.Get(), entries - b * kEntriesPerBlock, table);
        if (table.size() != static_cast<std::size_t>(entries) * kValuesPerEntry) __builtin_trap();
    } catch (const QuorvelError::ECOMError& e) {
        if (e.GetHResult() != E_UNEXPECTED) __builtin_trap();
    }
    std::size_t counted = 0;
    for (const auto& [key, fibres] : CountPresentBySecondValue(table)) counted += static_cast<std::size_t>(fibres);
    if (counted != CountPresent(table) || counted > EntryCount(table)) __builtin_trap();
}

void Names(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    UniqueFiberNames names;
    std::set<std::string> given;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string base = text.substr(start, end - start);
        const std::string name = names.Take(base);
        if (name.compare(0, base.size(), base) != 0 || !given.insert(name).second) __builtin_trap();
        start = end + 1;
    }
}

void Key(const std::uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);
    LONG key = 0;
    ParseCableKey(text, key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    switch (data[0] % 3) {
        case 0: Table(data + 1, size - 1); break;
        case 1: Names(data + 1, size - 1); break;
        case 2: Key(data + 1, size - 1); break;
    }
    return 0;
}
