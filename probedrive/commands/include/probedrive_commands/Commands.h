// The command builders: one typed function object per row of command_table.inc, named after
// the row (CmdSetFiberType, CmdGetFiberType, ...). A builder keeps no state: each call builds a
// fresh command frame, sends it through the link, and decodes the reply into the caller's
// locations. Builders convert nothing: the caller narrows doubles to float, converts dates and
// makes masks (ChannelMask) before the call.
//
// Parameters: the link, the argument fields in wire order, then the reply locations in wire
// order. Per field item (see CommandTable.h):
//
//   kind        argument                          reply location
//   U8          std::uint8_t                      std::uint8_t&
//   U16, Mask   std::uint16_t                     std::uint16_t&
//   U32         std::uint32_t                     std::uint32_t&
//   F32         float                             float&
//   Str         std::string_view (cut at its      std::string&
//               first 0 byte)
//   List        ByteSpan                          GrowableCommandFrame& (emptied first)
//   Date        const SYSTEMTIME&                 SYSTEMTIME&
//   Rep(n, K)   const std::array<T, n>&           std::array<T, n>&
//   Rep(n,K,L)  const std::array<std::pair<T, U>, n>&   std::array<std::pair<T, U>, n>&
//
// A mask getter's reply locations are the echoed mask (std::uint16_t&), then one
// std::array<T, 16>& per field of the bit group, indexed by the bit number.
//
//   CmdSetFiberType(link, 0x0002, 2);                    // sends FF 69 02 00 02
//   std::uint16_t echo;
//   std::array<std::uint8_t, 16> types;
//   CmdGetFiberType(link, 0x0002, echo, types);         // sends 9E 02 00; types[1] is port B's
//
// Failures: the link's own failures pass through unchanged. A command whose frame would exceed
// 1000 bytes throws CommandError (E_INVALIDARG) and sends nothing. A reply shorter than the
// row's fields throws CommandError (kModuleErrorHResult, naming the command) and writes none of
// the reply locations. Builders without a text or list allocate nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "com/oleauto.h"
#include "probedrive_commands/CommandError.h"
#include "probedrive_commands/CommandFrame.h"
#include "probedrive_commands/CommandTable.h"
#include "probedrive_commands/FieldCodec.h"
#include "probedrive_commands/ModuleLink.h"

namespace probedrive {

namespace detail {

template <class... T>
struct TypeList {};

// The C++ types of each field kind, in the order of FieldKind: the reply location's value type,
// and the argument's type.
using KindValues = std::tuple<std::uint8_t, std::uint16_t, std::uint32_t, float, std::string, GrowableCommandFrame,
                              std::uint16_t, SYSTEMTIME>;
using KindArgs = std::tuple<std::uint8_t, std::uint16_t, std::uint32_t, float, std::string_view, ByteSpan,
                            std::uint16_t, const SYSTEMTIME&>;

template <FieldKind K>
struct KindType {
    using Value = std::tuple_element_t<static_cast<std::size_t>(K), KindValues>;
    using Arg = std::tuple_element_t<static_cast<std::size_t>(K), KindArgs>;
};
static_assert(std::tuple_size_v<KindValues> == static_cast<std::size_t>(FieldKind::Date) + 1);
static_assert(std::is_same_v<KindType<FieldKind::Str>::Arg, std::string_view>);
static_assert(std::is_same_v<KindType<FieldKind::Mask>::Value, std::uint16_t>);
static_assert(std::is_same_v<KindType<FieldKind::Date>::Value, SYSTEMTIME>);

template <FieldItem I>
struct ItemType {
    static constexpr bool kSingle = I.width == 1 && I.count == 1;
    using First = typename KindType<I.first>::Value;
    using Element = std::conditional_t<I.width == 1, First, std::pair<First, typename KindType<I.second>::Value>>;
    using Value = std::conditional_t<kSingle, First, std::array<Element, I.count>>;
    using Arg = std::conditional_t<kSingle, typename KindType<I.first>::Arg, const Value&>;
};

template <FieldKind K>
void WriteField(CommandFrame& frame, typename KindType<K>::Arg value) {
    if constexpr (K == FieldKind::U8) AppendByte(frame, value);
    else if constexpr (K == FieldKind::U16 || K == FieldKind::Mask) AppendWord(frame, value);
    else if constexpr (K == FieldKind::U32) AppendDword(frame, value);
    else if constexpr (K == FieldKind::F32) AppendFloat(frame, value);
    else if constexpr (K == FieldKind::Str) AppendString(frame, value);
    else if constexpr (K == FieldKind::List) AppendCountedBytes(frame, value);
    else AppendDate(frame, value);
}

template <FieldKind K>
void ReadField(ByteSpan reply, std::uint32_t& cursor, typename KindType<K>::Value& value) {
    if constexpr (K == FieldKind::U8) ReadByte(reply, cursor, value);
    else if constexpr (K == FieldKind::U16 || K == FieldKind::Mask) ReadWord(reply, cursor, value);
    else if constexpr (K == FieldKind::U32) ReadDword(reply, cursor, value);
    else if constexpr (K == FieldKind::F32) ReadFloat(reply, cursor, value);
    else if constexpr (K == FieldKind::Str) ReadString(reply, cursor, value);
    else if constexpr (K == FieldKind::List) ReadCountedBytes(reply, cursor, value);
    else ReadDate(reply, cursor, value);
}

template <FieldItem I>
void WriteItem(CommandFrame& frame, typename ItemType<I>::Arg value) {
    if constexpr (ItemType<I>::kSingle) {
        WriteField<I.first>(frame, value);
    } else {
        for (const auto& element : value) {
            if constexpr (I.width == 1) {
                WriteField<I.first>(frame, element);
            } else {
                WriteField<I.first>(frame, element.first);
                WriteField<I.second>(frame, element.second);
            }
        }
    }
}

template <FieldItem I>
void ReadItem(ByteSpan reply, std::uint32_t& cursor, typename ItemType<I>::Value& value) {
    if constexpr (ItemType<I>::kSingle) {
        ReadField<I.first>(reply, cursor, value);
    } else {
        for (auto& element : value) {
            if constexpr (I.width == 1) {
                ReadField<I.first>(reply, cursor, element);
            } else {
                ReadField<I.first>(reply, cursor, element.first);
                ReadField<I.second>(reply, cursor, element.second);
            }
        }
    }
}

// Bytes an argument takes in the frame (a list's count included, before its own limit).
template <FieldItem I>
std::size_t ArgSize(typename ItemType<I>::Arg value) {
    if constexpr (ItemType<I>::kSingle && I.first == FieldKind::Str) return TextBeforeNul(value).size() + 1;
    else if constexpr (ItemType<I>::kSingle && I.first == FieldKind::List) return 2 + value.size();
    else return FixedItemSize(I);
}

template <CommandId Id, std::size_t... I>
auto ArgTypes(std::index_sequence<I...>) -> TypeList<typename ItemType<SpecOf(Id).args.items[I]>::Arg...>;

template <CommandId Id, std::size_t... J>
auto ReplyTypes(std::index_sequence<J...>) {
    if constexpr (SpecOf(Id).maskReply)
        return TypeList<std::uint16_t&, std::array<typename ItemType<SpecOf(Id).reply.items[J]>::Value, 16>&...>{};
    else
        return TypeList<typename ItemType<SpecOf(Id).reply.items[J]>::Value&...>{};
}

template <CommandId Id, class Args, class Replies>
struct Builder;

template <CommandId Id, class... A, class... R>
struct Builder<Id, TypeList<A...>, TypeList<R...>> {
    static constexpr const CommandSpec& kSpec = SpecOf(Id);
    using ArgList = TypeList<A...>;
    using ReplyList = TypeList<R...>;

    void operator()(ModuleLink& link, A... args, R... replies) const {
        CommandFrame command;
        CommandFrame reply;
        Encode(command, std::index_sequence_for<A...>{}, args...);
        link.LinkTransact(command, reply, kSpec.ReplyExpected());
        if constexpr (kSpec.maskReply) {
            const std::uint16_t mask = FirstOf(args...);
            if (!ReplyIsWhole(kSpec, mask, reply.Bytes())) ThrowShortReply(kSpec);
            DecodeMaskReply(reply.Bytes(), mask, replies...);
        } else if constexpr (kSpec.ReplyExpected()) {
            if (!ReplyIsWhole(kSpec, 0, reply.Bytes())) ThrowShortReply(kSpec);
            std::uint32_t cursor = 0;
            DecodeFields(reply.Bytes(), cursor, std::index_sequence_for<R...>{}, replies...);
        }
    }

private:
    template <std::size_t... I>
    static void Encode(CommandFrame& frame, std::index_sequence<I...>, A... args) {
        const std::size_t size = kSpec.code.length + (ArgSize<kSpec.args.items[I]>(args) + ... + std::size_t{0});
        if (size > CommandFrame::kCapacity) ThrowFrameTooLong(kSpec);
        for (std::uint8_t i = 0; i < kSpec.code.length; ++i) frame.Append(kSpec.code.bytes[i]);
        (WriteItem<kSpec.args.items[I]>(frame, args), ...);
    }

    template <class... Rest>
    static std::uint16_t FirstOf(std::uint16_t mask, const Rest&...) {
        return mask;
    }

    template <std::size_t... J, class... V>
    static void DecodeFields(ByteSpan bytes, std::uint32_t& cursor, std::index_sequence<J...>, V&... values) {
        (ReadItem<kSpec.reply.items[J]>(bytes, cursor, values), ...);
    }

    template <class... G>
    static void DecodeMaskReply(ByteSpan bytes, std::uint16_t mask, std::uint16_t& echo, G&... groups) {
        std::uint32_t cursor = 0;
        ReadWord(bytes, cursor, echo);
        for (int bit = 0; bit < 16; ++bit)
            if (TestMaskBit(mask, bit)) DecodeFields(bytes, cursor, std::index_sequence_for<G...>{}, groups[bit]...);
    }
};

}  // namespace detail

template <CommandId Id>
using Command = detail::Builder<
    Id, decltype(detail::ArgTypes<Id>(std::make_index_sequence<SpecOf(Id).args.size>{})),
    decltype(detail::ReplyTypes<Id>(std::make_index_sequence<SpecOf(Id).reply.size>{}))>;

#define PD_COMMAND(name, ...) inline constexpr Command<CommandId::name> name{};
#define PD_MASK_GETTER(name, ...) inline constexpr Command<CommandId::name> name{};
#include "probedrive_commands/command_table.inc"
#undef PD_COMMAND
#undef PD_MASK_GETTER

}  // namespace probedrive
