/*
 * Decodes reply fields one after another from a span of bytes, each reader moving the caller's
 * cursor past what it used. A reader makes sure the whole field is there before it touches the
 * cursor or the destination, so a short reply throws and leaves both as they were.
 */
#include "probedrive_commands/FieldCodec.h"

#include <algorithm>
#include <cstring>

namespace probedrive {

namespace {

[[noreturn]] void ThrowShort() {
    throw CommandError(kModuleErrorHResult, "The reply ends before its fields.");
}

// The bytes of a fixed-size field at the cursor, which moves past them.
ByteSpan Take(ByteSpan reply, std::uint32_t& cursor, std::size_t count) {
    // The first test protects the unsigned subtraction: with the cursor at 5 and 2 bytes received,
    // 2 - 5 would wrap to a huge number and pass.
    if (cursor > reply.size() || reply.size() - cursor < count) ThrowShort();
    const ByteSpan field = reply.subspan(cursor, count);
    cursor += static_cast<std::uint32_t>(count);
    return field;
}

std::uint32_t LittleEndian(ByteSpan bytes) {
    std::uint32_t value = 0;
    // Goes from the last byte to the first, so 02 01 becomes 0x01 << 8 | 0x02 = 0x0102.
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

void ReadByte(ByteSpan reply, std::uint32_t& cursor, std::uint8_t& value) {
    value = Take(reply, cursor, 1)[0];
}

void ReadWord(ByteSpan reply, std::uint32_t& cursor, std::uint16_t& value) {
    value = static_cast<std::uint16_t>(LittleEndian(Take(reply, cursor, 2)));
}

void ReadDword(ByteSpan reply, std::uint32_t& cursor, std::uint32_t& value) {
    value = LittleEndian(Take(reply, cursor, 4));
}

void ReadFloat(ByteSpan reply, std::uint32_t& cursor, float& value) {
    value = std::bit_cast<float>(LittleEndian(Take(reply, cursor, 4)));
}

void ReadString(ByteSpan reply, std::uint32_t& cursor, std::string& text) {
    if (cursor >= reply.size()) ThrowShort();
    const ByteSpan rest = reply.subspan(cursor);
    const auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    if (nul == rest.end()) ThrowShort();
    text.assign(rest.begin(), nul);
    cursor += static_cast<std::uint32_t>(nul - rest.begin()) + 1;
}

void ReadCountedBytes(ByteSpan reply, std::uint32_t& cursor, GrowableCommandFrame& list) {
    // Works on a copy of the cursor, because the count is already consumed when the bytes it
    // promises may turn out to be missing.
    std::uint32_t at = cursor;
    std::uint16_t count = 0;
    ReadWord(reply, at, count);
    const ByteSpan bytes = Take(reply, at, count);
    list.Clear();
    for (std::uint8_t b : bytes) list.Append(b);
    cursor = at;
}

void ReadDate(ByteSpan reply, std::uint32_t& cursor, SYSTEMTIME& date) {
    const ByteSpan bytes = Take(reply, cursor, 16);
    WORD words[8];
    for (int i = 0; i < 8; ++i) words[i] = static_cast<WORD>(LittleEndian(bytes.subspan(2 * i, 2)));
    date = SYSTEMTIME{words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7]};
}

}  // namespace probedrive
