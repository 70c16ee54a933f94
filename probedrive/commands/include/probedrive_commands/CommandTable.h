// The module's command set as data: one row per command, with its code bytes, its argument
// fields and its reply fields. The rows are in command_table.inc; the typed builders of
// Commands.h are made from them, and the tests and the fuzz target walk them.
//
// Adding a command is adding one row to command_table.inc (nothing else changes):
//
//   PD_COMMAND(CmdName, (code bytes), (argument fields), (reply fields))
//   PD_MASK_GETTER(CmdName, (code bytes), (Mask, further arguments), (fields of one bit))
//
//   PD_COMMAND(CmdSetFiberType, (0xFF, 0x69), (Mask, U8), ())
//   PD_COMMAND(CmdGetNumberOfFibers, (0xFB, 0xAE), (), (U16))
//   PD_COMMAND(CmdReadFiber, (0xFB, 0xA7), (U16),
//              (U16, U16, U16, U16, Str, Rep(7, U16), U16, U16, U16, U16,
//               F32, F32, F32, F32, F32, U16, U16, U16, List))
//   PD_MASK_GETTER(CmdGetChannelWords47, (0x47), (Mask), (U16))
//
// Field kinds: U8, U16, U32, F32, Str, List, Mask (a u16 channel mask), Date (eight u16).
// Rep(n, K) is n fields of kind K taken as one std::array<T, n>; Rep(n, K1, K2) is n pairs,
// taken as std::array<std::pair<T1, T2>, n>. Rep takes fixed-size kinds only.
//
// A mask getter's first argument is the channel mask; its reply is the echoed mask (a u16),
// then, for every bit 0 to 15 set in the mask sent, that bit's group of fields. Each field of
// the group is delivered into its own std::array of 16 entries indexed by the bit; entries of
// bits not asked for are left untouched.
//
// Code families (checked when the table is compiled): one byte 0x23 to 0xB9 or 0xD0 to 0xDE;
// two bytes with the prefix FB, FC, FD or FF; three bytes with the prefix FF FB, FF FE or FF FF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "probedrive_commands/CommandFrame.h"

namespace probedrive {

// The order is that of the type tables of Commands.h.
enum class FieldKind : std::uint8_t { U8, U16, U32, F32, Str, List, Mask, Date };

// One entry of a row's argument or reply fields: a field, or a run of `count` fields (or of
// `count` pairs when `width` is 2) that a builder takes as one std::array.
struct FieldItem {
    FieldKind first;
    FieldKind second;
    std::uint8_t width;
    std::uint8_t count;
};

struct FieldList {
    static constexpr std::size_t kMaxItems = 24;
    std::array<FieldItem, kMaxItems> items{};
    std::uint8_t size = 0;
};

struct CommandCode {
    std::array<std::uint8_t, 3> bytes{};
    std::uint8_t length = 0;
};

struct CommandSpec {
    const char* name;
    CommandCode code;
    FieldList args;
    FieldList reply;  // of a mask getter: the group of fields of one requested bit
    bool maskReply;

    // A reply is awaited exactly when the row has reply fields.
    constexpr bool ReplyExpected() const { return maskReply || reply.size > 0; }
};

// Bytes a field kind takes on the wire; 0 for the kinds whose size depends on the value.
constexpr std::uint32_t FixedFieldSize(FieldKind kind) {
    switch (kind) {
        case FieldKind::U8: return 1;
        case FieldKind::U16:
        case FieldKind::Mask: return 2;
        case FieldKind::U32:
        case FieldKind::F32: return 4;
        case FieldKind::Date: return 16;
        case FieldKind::Str:
        case FieldKind::List: return 0;
    }
    return 0;
}

constexpr bool IsFixedSize(FieldKind kind) { return FixedFieldSize(kind) != 0; }

// Bytes an item takes; 0 for a single text or list.
constexpr std::uint32_t FixedItemSize(const FieldItem& item) {
    const std::uint32_t one = FixedFieldSize(item.first) + (item.width == 2 ? FixedFieldSize(item.second) : 0);
    return one * item.count;
}

// The names the rows are written with.
namespace fields {
inline constexpr FieldItem U8{FieldKind::U8, FieldKind::U8, 1, 1};
inline constexpr FieldItem U16{FieldKind::U16, FieldKind::U16, 1, 1};
inline constexpr FieldItem U32{FieldKind::U32, FieldKind::U32, 1, 1};
inline constexpr FieldItem F32{FieldKind::F32, FieldKind::F32, 1, 1};
inline constexpr FieldItem Str{FieldKind::Str, FieldKind::Str, 1, 1};
inline constexpr FieldItem List{FieldKind::List, FieldKind::List, 1, 1};
inline constexpr FieldItem Mask{FieldKind::Mask, FieldKind::Mask, 1, 1};
inline constexpr FieldItem Date{FieldKind::Date, FieldKind::Date, 1, 1};

// A throw in these consteval functions stops the compilation at the faulty row.
consteval FieldItem Rep(int count, FieldItem field) {
    if (count < 2 || count > 255 || field.count != 1 || field.width != 1 || !IsFixedSize(field.first))
        throw "Rep takes a count of 2 to 255 and one fixed-size field kind";
    return {field.first, field.first, 1, static_cast<std::uint8_t>(count)};
}

consteval FieldItem Rep(int count, FieldItem a, FieldItem b) {
    if (count < 1 || count > 255 || a.count != 1 || b.count != 1 || a.width != 1 || b.width != 1 ||
        !IsFixedSize(a.first) || !IsFixedSize(b.first))
        throw "Rep takes a count of 1 to 255 and two fixed-size field kinds";
    return {a.first, b.first, 2, static_cast<std::uint8_t>(count)};
}
}  // namespace fields

template <class... Items>
consteval FieldList Fields(Items... items) {
    static_assert(sizeof...(Items) <= FieldList::kMaxItems, "a row holds at most 24 field items");
    FieldList list;
    ((list.items[list.size++] = items), ...);
    return list;
}

consteval CommandCode Code(int a) {
    if (!((a >= 0x23 && a <= 0xB9) || (a >= 0xD0 && a <= 0xDE))) throw "a one-byte code is 23 to B9 or D0 to DE";
    return {{static_cast<std::uint8_t>(a), 0, 0}, 1};
}

consteval CommandCode Code(int prefix, int b) {
    if (!(prefix == 0xFB || prefix == 0xFC || prefix == 0xFD || prefix == 0xFF) || b < 0 || b > 0xFF)
        throw "a two-byte code begins with FB, FC, FD or FF";
    if (prefix == 0xFF && (b == 0xFB || b == 0xFE || b == 0xFF)) throw "FF FB, FF FE and FF FF begin three-byte codes";
    return {{static_cast<std::uint8_t>(prefix), static_cast<std::uint8_t>(b), 0}, 2};
}

consteval CommandCode Code(int prefix, int second, int c) {
    if (!(prefix == 0xFF && (second == 0xFB || second == 0xFE || second == 0xFF)) || c < 0 || c > 0xFF)
        throw "a three-byte code begins with FF FB, FF FE or FF FF";
    return {{static_cast<std::uint8_t>(prefix), static_cast<std::uint8_t>(second), static_cast<std::uint8_t>(c)}, 3};
}

consteval CommandSpec Row(const char* name, CommandCode code, FieldList args, FieldList reply, bool maskReply) {
    if (maskReply && (args.size == 0 || args.items[0].first != FieldKind::Mask || args.items[0].count != 1))
        throw "a mask getter's first argument is its channel mask";
    if (maskReply && reply.size == 0) throw "a mask getter names the fields of each bit";
    return {name, code, args, reply, maskReply};
}

enum class CommandId : std::uint16_t {
#define PD_COMMAND(name, ...) name,
#define PD_MASK_GETTER(name, ...) name,
#include "probedrive_commands/command_table.inc"
#undef PD_COMMAND
#undef PD_MASK_GETTER
};

inline constexpr std::size_t kCommandCount = 0
#define PD_COMMAND(...) +1
#define PD_MASK_GETTER(...) +1
#include "probedrive_commands/command_table.inc"
#undef PD_COMMAND
#undef PD_MASK_GETTER
    ;

inline constexpr std::array<CommandSpec, kCommandCount> kCommandTable = [] {
    using namespace fields;
    return std::array<CommandSpec, kCommandCount>{{
#define PD_COMMAND(name, code, args, reply) Row(#name, Code code, Fields args, Fields reply, false),
#define PD_MASK_GETTER(name, code, args, group) Row(#name, Code code, Fields args, Fields group, true),
#include "probedrive_commands/command_table.inc"
#undef PD_COMMAND
#undef PD_MASK_GETTER
    }};
}();

constexpr const CommandSpec& SpecOf(CommandId id) { return kCommandTable[static_cast<std::size_t>(id)]; }

// True when the reply holds every field of the row: for a mask getter, the echo and the group
// of every bit set in `requestMask`. Reads nothing past the reply's bytes.
bool ReplyIsWhole(const CommandSpec& spec, std::uint16_t requestMask, ByteSpan reply) noexcept;

// The code bytes as text, "FF FB 7A".
void FormatCode(const CommandCode& code, char (&text)[9]) noexcept;

// CommandError (kModuleErrorHResult): the reply ended before the row's fields.
[[noreturn]] void ThrowShortReply(const CommandSpec& spec);
// CommandError (E_INVALIDARG): the arguments would make a frame of more than 1000 bytes.
[[noreturn]] void ThrowFrameTooLong(const CommandSpec& spec);

}  // namespace probedrive
