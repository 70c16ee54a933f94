// The field codec of the module's commands: how each field kind travels, the channel masks,
// and the module address of the USB link.
//
// Every multi-byte field travels low byte first:
//
//   kind   bytes   on the wire
//   u8     1       the value
//   u16    2       low byte first (a channel mask is a u16)
//   u32    4       low byte first
//   f32    4       the IEEE 754 single, low byte first
//   str    n + 1   the text's bytes up to its first 0 byte, then one 0 byte
//   list   2 + n   a u16 count, then that many bytes
//   date   16      eight u16: year, month, day of week, day, hour, minute, second, milliseconds
//
// Writers append to a frame (CommandFrame or GrowableCommandFrame). Readers take the bytes
// received and a cursor that starts at 0 for every reply; each advances the cursor by what it
// consumed. A reader never looks past the bytes it is given: when its field does not fit, it
// throws CommandError (kModuleErrorHResult), leaving its destination and the cursor unchanged.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "com/oleauto.h"
#include "probedrive_commands/CommandError.h"
#include "probedrive_commands/CommandFrame.h"

namespace probedrive {

// Channel ids of the module's ports and sensors (one bit each in a channel mask).
inline constexpr std::int16_t kChannelPowerMeter = 1;
inline constexpr std::int16_t kChannelPortA = 2;            // single-mode source
inline constexpr std::int16_t kChannelSingleModeDetector = 3;
inline constexpr std::int16_t kChannelSingleModeMonitor = 4;
inline constexpr std::int16_t kChannelPortB = 5;            // multimode source
inline constexpr std::int16_t kChannelMultiModeDetector = 6;
inline constexpr std::int16_t kChannelMultiModeMonitor = 7;
inline constexpr std::int16_t kChannelVfl = 8;              // visual fault locator
inline constexpr std::int16_t kChannelTalkSet = 9;

// 1 shifted left by the id for ids 0 to 15; 0 (no channel) for any other id.
constexpr std::uint16_t ChannelMask(std::int16_t channel) noexcept {
    return channel >= 0 && channel <= 15 ? static_cast<std::uint16_t>(1u << channel) : 0;
}

// True when bit `bit` (0 to 15) of the mask is set; false for any other bit number.
constexpr bool TestMaskBit(std::uint16_t mask, int bit) noexcept {
    return bit >= 0 && bit <= 15 && ((mask >> bit) & 1u) != 0;
}

// The USB module address: the low 8 bits of the four numbers of the initialisation text,
// the first in bits 0 to 7 and the last in bits 24 to 31.
constexpr std::uint32_t ModuleAddress(std::uint16_t n0, std::uint16_t n1, std::uint16_t n2,
                                      std::uint16_t n3) noexcept {
    return (n0 & 0xFFu) | (n1 & 0xFFu) << 8 | (n2 & 0xFFu) << 16 | (n3 & 0xFFu) << 24;
}

// The largest count a list can carry.
inline constexpr std::uint32_t kMaxListBytes = 0xFFFF;

// ---------------------------------------------------------------------------------------
// Writers

template <class Frame>
concept ByteSink = requires(Frame& frame, std::uint8_t byte) { frame.Append(byte); };

template <ByteSink Frame>
void AppendByte(Frame& frame, std::uint8_t value) {
    frame.Append(value);
}

template <ByteSink Frame>
void AppendWord(Frame& frame, std::uint16_t value) {
    frame.Append(static_cast<std::uint8_t>(value));
    frame.Append(static_cast<std::uint8_t>(value >> 8));
}

template <ByteSink Frame>
void AppendDword(Frame& frame, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) frame.Append(static_cast<std::uint8_t>(value >> shift));
}

template <ByteSink Frame>
void AppendFloat(Frame& frame, float value) {
    AppendDword(frame, std::bit_cast<std::uint32_t>(value));
}

// The text's bytes up to its first 0 byte, then the terminating 0.
constexpr std::string_view TextBeforeNul(std::string_view text) noexcept {
    return text.substr(0, text.find('\0'));
}

template <ByteSink Frame>
void AppendString(Frame& frame, std::string_view text) {
    for (char c : TextBeforeNul(text)) frame.Append(static_cast<std::uint8_t>(c));
    frame.Append(0);
}

// Throws CommandError (E_INVALIDARG) for more than kMaxListBytes bytes, appending nothing.
template <ByteSink Frame>
void AppendCountedBytes(Frame& frame, ByteSpan bytes) {
    if (bytes.size() > kMaxListBytes) throw CommandError(E_INVALIDARG, "A list holds at most 65535 bytes.");
    AppendWord(frame, static_cast<std::uint16_t>(bytes.size()));
    for (std::uint8_t b : bytes) frame.Append(b);
}

template <ByteSink Frame>
void AppendDate(Frame& frame, const SYSTEMTIME& date) {
    for (WORD w : {date.wYear, date.wMonth, date.wDayOfWeek, date.wDay, date.wHour, date.wMinute,
                   date.wSecond, date.wMilliseconds})
        AppendWord(frame, w);
}

// ---------------------------------------------------------------------------------------
// Readers

void ReadByte(ByteSpan reply, std::uint32_t& cursor, std::uint8_t& value);
void ReadWord(ByteSpan reply, std::uint32_t& cursor, std::uint16_t& value);
void ReadDword(ByteSpan reply, std::uint32_t& cursor, std::uint32_t& value);
void ReadFloat(ByteSpan reply, std::uint32_t& cursor, float& value);
// The bytes up to the first 0 byte; the 0 is consumed and not stored.
void ReadString(ByteSpan reply, std::uint32_t& cursor, std::string& text);
// A u16 count and that many bytes; the destination is emptied first.
void ReadCountedBytes(ByteSpan reply, std::uint32_t& cursor, GrowableCommandFrame& list);
void ReadDate(ByteSpan reply, std::uint32_t& cursor, SYSTEMTIME& date);

}  // namespace probedrive
