// Generic calls of every builder of the table, for the tests that walk the table and for the
// reply fuzz target.
//
//   ForEachCommand([&]<CommandId Id>() {
//       CommandCall<Id> call;            // value-initialised arguments and reply locations
//       call.SetMask(0x0024);            // the first argument, when it is a channel mask
//       call.Call(link);
//   });
//
// EncodeSampleReply writes a whole reply of a row with fixed sample values, through the field
// writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "probedrive_commands/Commands.h"

namespace probedrive::testing {

template <class List>
struct ValuesOf;
template <class... T>
struct ValuesOf<detail::TypeList<T...>> {
    using type = std::tuple<std::remove_cvref_t<T>...>;
};

template <CommandId Id>
struct CommandCall {
    static constexpr const CommandSpec& kSpec = SpecOf(Id);
    static constexpr bool kMaskFirst = kSpec.args.size > 0 && kSpec.args.items[0].first == FieldKind::Mask;

    typename ValuesOf<typename Command<Id>::ArgList>::type args{};
    typename ValuesOf<typename Command<Id>::ReplyList>::type replies{};

    void SetMask(std::uint16_t mask) {
        if constexpr (kMaskFirst) std::get<0>(args) = mask;
    }
    std::uint16_t Mask() const {
        if constexpr (kMaskFirst) return std::get<0>(args);
        else return 0;
    }

    void Call(ModuleLink& link) {
        std::apply(
            [&](auto&... a) { std::apply([&](auto&... r) { Command<Id>{}(link, a..., r...); }, replies); }, args);
    }
};

template <class F, CommandId Id>
void CallRow(F& f) {
    f.template operator()<Id>();
}

// Calls f.template operator()<Id>() for every row, in table order.
template <class F>
void ForEachCommand(F&& f) {
    using Call = void (*)(std::remove_reference_t<F>&);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        // An array rather than a fold: a fold of every row passes some compilers' nesting limit.
        static constexpr Call kCalls[] = {&CallRow<std::remove_reference_t<F>, static_cast<CommandId>(I)>...};
        for (Call call : kCalls) call(f);
    }(std::make_index_sequence<kCommandCount>{});
}

inline constexpr SYSTEMTIME kSampleDate{2004, 5, 2, 11, 13, 14, 15, 0};
inline constexpr const char* kSampleText = "IOR1";

template <class Frame>
void AppendSampleField(Frame& frame, FieldKind kind) {
    switch (kind) {
        case FieldKind::U8: AppendByte(frame, 0xA5); break;
        case FieldKind::U16:
        case FieldKind::Mask: AppendWord(frame, 0x1234); break;
        case FieldKind::U32: AppendDword(frame, 0x89ABCDEFu); break;
        case FieldKind::F32: AppendFloat(frame, 1.5f); break;
        case FieldKind::Str: AppendString(frame, kSampleText); break;
        case FieldKind::List: {
            const std::uint8_t bytes[] = {0x00, 0x00, 0xC0, 0x3F};  // one f32, 1.5
            AppendCountedBytes(frame, bytes);
            break;
        }
        case FieldKind::Date: AppendDate(frame, kSampleDate); break;
    }
}

template <class Frame>
void AppendSampleFields(Frame& frame, const FieldList& fields) {
    for (std::size_t i = 0; i < fields.size; ++i) {
        const FieldItem& item = fields.items[i];
        for (std::size_t n = 0; n < item.count; ++n) {
            AppendSampleField(frame, item.first);
            if (item.width == 2) AppendSampleField(frame, item.second);
        }
    }
}

// A whole reply of the row; a mask getter echoes `mask` and answers every bit set in it.
template <class Frame>
void EncodeSampleReply(const CommandSpec& spec, std::uint16_t mask, Frame& frame) {
    if (!spec.maskReply) {
        AppendSampleFields(frame, spec.reply);
        return;
    }
    AppendWord(frame, mask);
    for (int bit = 0; bit < 16; ++bit)
        if (TestMaskBit(mask, bit)) AppendSampleFields(frame, spec.reply);
}

}  // namespace probedrive::testing
