// The shape most engineering members share, and the vocabulary of the member table that drives
// them (engineering_members.inc).
//
// A row of the table gives a member's interface and slot, its mode family (none, or the
// simulator or RS-232 family of Probedrive::ModeTested with what it answers locally), its
// addressing field, its builder from the command table, how its arguments travel and how the
// reply comes back, and what a save does around its command. Every shaped member is
// context-locked and runs the same steps (Probedrive::RunShaped, below):
//
//   1. a null out pointer, or a null array argument, is E_POINTER (no error information);
//   2. a port addressed by fibre mode other than port A or B is 0xC500000A (no error
//      information), in every mode;
//   3. the mode family answers locally when the mode says so;
//   4. every argument is converted before anything is sent: a DATE that names no date, or an
//      array of the wrong shape, is E_INVALIDARG and nothing reaches the module;
//   5. a save first writes 1 to the EEPROM-lock register 0x20;
//   6. the command is sent, its addressing field first; the reply (of a mask getter, the entry
//      of the addressed channel) becomes the outputs, written only once all of them are made;
//   7. a save then pauses, still holding the context lock.
//
// The compiler checks every row against its builder: the addressing field and each encoding
// must have the field kind the command table gives at that place, and a mask getter must be
// addressed to a channel whose entry can be taken.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Dates.h"
#include "DriverError.h"
#include "Instrument.h"
#include "Probedrive.h"
#include "Text.h"
#include "com/bstr.h"
#include "com/safearray.h"
#include "probedrive_commands/Commands.h"

namespace probedrive {

namespace engineering {

// How an argument travels to the module and how a reply field comes back (the conventions of
// the calibration interfaces).
enum class Enc : std::uint8_t {
    Scale,        // INT scale number -> u8 (its low 8 bits, 0 automatic, 1 to 6)
    Byte,         // INT -> u8 (low 8 bits); u8 -> INT 0 to 255
    Flag,         // VARIANT_BOOL -> u8 1 when not zero, else 0; u8 -> VARIANT_TRUE when not zero
    IntFlag,      // a 32-bit state -> u8 1 when not zero, else 0
    Word,         // INT -> u16 (low 16 bits); u16 -> INT 0 to 65535, never negative
    StatusWord,   // u16 -> INT sign-extended (the battery status words alone)
    Int32,        // LONG -> u32 as it is; u32 -> LONG as it is
    Real,         // double -> f32 (rounded); f32 -> double (widened)
    Date,         // DATE -> the eight SYSTEMTIME words; words -> DATE (0.0 when they form none)
    Text,         // BSTR -> ANSI code page, ended at its first NUL; text -> a new BSTR
    ByteList,     // SAFEARRAY** of one-byte elements -> a counted list of its bytes
};

// The field that addresses a command, first in its frame.
enum class Address : std::uint8_t {
    None,         // no addressing field
    Sensor,       // the selected sensor's mask; the reply of its channel
    FiberPort,    // EPortID argument -> the mask of its fibre mode (bit 0 port A, bit 1 port B)
    SourcePort,   // EPortID argument -> its own channel mask (0 for an id outside 0 to 15)
    Laser,        // INT laser position -> u8
    Ior,          // INT IOR index -> u8
};

// What a member of a mode family answers when it does not reach the module.
enum class Local : std::uint8_t {
    Nothing,      // S_OK, outputs as the caller left them
    Value,        // every output is the row's value
    Label,        // the text "Simulator"
    Clock,        // the computer's local time
    Random,       // in Simulator, every output rand() x the row's factor (in single precision),
                  // the first output first; in the other modes nothing
    Pause,        // a pause of the row's value in ms
};

enum class Family : std::uint8_t { Any, Simulator, Rs232 };

struct ModeAnswer {
    Family family;
    Local local;
    float value;
};

// What a save does around its command.
struct SaveSteps {
    bool eepromLock;        // write 1 to register 0x20 before the command
    std::uint32_t pauseMs;  // then pause this long after it
};

struct EncList {
    std::array<Enc, 6> items{};
    std::uint8_t size = 0;
};

// The names the rows are written with.
inline constexpr ModeAnswer Any{Family::Any, Local::Nothing, 0};
constexpr ModeAnswer Sim(Local local, float value = 0) { return {Family::Simulator, local, value}; }
constexpr ModeAnswer Rs232(Local local, float value = 0) { return {Family::Rs232, local, value}; }
inline constexpr SaveSteps NoSave{false, 0};
constexpr SaveSteps EepromSave(std::uint32_t pauseMs) { return {true, pauseMs}; }
constexpr SaveSteps PauseAfter(std::uint32_t pauseMs) { return {false, pauseMs}; }
template <class... E>
consteval EncList Encs(E... encodings) {
    static_assert(sizeof...(E) <= 6, "a row has at most six arguments and six outputs");
    EncList list;
    ((list.items[list.size++] = encodings), ...);
    return list;
}

// The simulator's scale factors: rand() (0 to 32767) times these gives 0 to 10, 0 to 15, 0 to 1
// and 0 to 9.
inline constexpr float kTemperatureFactor = 0.00030518509f;
inline constexpr float kSupplyFactor = 0.00045777764f;
inline constexpr float kCapacityFactor = 0.000030518509f;
inline constexpr float kStatusFactor = 0.00027466659f;

constexpr FieldKind KindOf(Enc e) {
    switch (e) {
        case Enc::Scale:
        case Enc::Byte:
        case Enc::Flag:
        case Enc::IntFlag: return FieldKind::U8;
        case Enc::Word:
        case Enc::StatusWord: return FieldKind::U16;
        case Enc::Int32: return FieldKind::U32;
        case Enc::Real: return FieldKind::F32;
        case Enc::Date: return FieldKind::Date;
        case Enc::Text: return FieldKind::Str;
        case Enc::ByteList: return FieldKind::List;
    }
    return FieldKind::U8;
}

constexpr bool HasField(Address a) { return a != Address::None; }
constexpr bool TakesParameter(Address a) { return a != Address::None && a != Address::Sensor; }
constexpr FieldKind KindOf(Address a) {
    return a == Address::Laser || a == Address::Ior ? FieldKind::U8 : FieldKind::Mask;
}

// The channel of a port addressed by its fibre mode: 0 for port A, 1 for port B.
inline std::optional<std::int16_t> FiberModeChannel(EPortID port) {
    if (port == PortA_MonoMode) return 0;
    if (port == PortB_MultiMode) return 1;
    return std::nullopt;
}

// The channel mask of a port id; an id outside 0 to 15 addresses nothing.
inline std::uint16_t MaskOfPort(LONG id) {
    return id >= 0 && id <= 15 ? ChannelMask(static_cast<std::int16_t>(id)) : 0;
}

inline std::uint16_t SensorMask(const ModuleState& state) { return ChannelMask(state.SelectedSensorChannel()); }

// The elements of a one-dimensional array whose elements are sizeof(T) bytes, from its lower to
// its upper bound. Another shape is E_INVALIDARG (the element type is not looked at further).
template <class T>
std::vector<T> ArrayElements(SAFEARRAY* array) {
    if (SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != sizeof(T)) throw DriverError(E_INVALIDARG);
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
        throw DriverError(E_INVALIDARG);
    const std::int64_t count = static_cast<std::int64_t>(upper) - lower + 1;
    std::vector<T> values(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (!values.empty()) {
        com::SafeArrayAccess access(array);
        std::memcpy(values.data(), access.Data<T>(), values.size() * sizeof(T));
    }
    return values;
}

// A new one-dimensional array of `vt` (elements of sizeof(T) bytes) holding the values, from the
// lower bound (0 for what the driver hands out).
template <class T>
com::SafeArray NewArray(VARTYPE vt, const std::vector<T>& values, LONG lowerBound = 0) {
    com::SafeArray array = com::SafeArray::Vector(vt, static_cast<ULONG>(values.size()), lowerBound);
    if (!values.empty()) {
        com::SafeArrayAccess access(array.Get());
        std::memcpy(access.Data<T>(), values.data(), values.size() * sizeof(T));
    }
    return array;
}

template <Enc E>
struct Encoding;

template <>
struct Encoding<Enc::Byte> {
    using In = INT;
    using Out = INT;
    static std::uint8_t Send(INT v) { return static_cast<std::uint8_t>(v); }
    static INT Receive(std::uint8_t v) { return v; }
};
template <>
struct Encoding<Enc::Scale> : Encoding<Enc::Byte> {};

template <>
struct Encoding<Enc::Flag> {
    using In = VARIANT_BOOL;
    using Out = VARIANT_BOOL;
    static std::uint8_t Send(VARIANT_BOOL v) { return v != 0 ? 1 : 0; }
    static VARIANT_BOOL Receive(std::uint8_t v) { return v != 0 ? VARIANT_TRUE : VARIANT_FALSE; }
};

template <>
struct Encoding<Enc::IntFlag> {
    using In = LONG;
    using Out = void;
    static std::uint8_t Send(LONG v) { return v != 0 ? 1 : 0; }
};

template <>
struct Encoding<Enc::Word> {
    using In = INT;
    using Out = INT;
    static std::uint16_t Send(INT v) { return static_cast<std::uint16_t>(v); }
    static INT Receive(std::uint16_t v) { return v; }
};

template <>
struct Encoding<Enc::StatusWord> {
    using In = INT;
    using Out = INT;
    static std::uint16_t Send(INT v) { return static_cast<std::uint16_t>(v); }
    static INT Receive(std::uint16_t v) { return static_cast<std::int16_t>(v); }
};

template <>
struct Encoding<Enc::Int32> {
    using In = LONG;
    using Out = LONG;
    static std::uint32_t Send(LONG v) { return static_cast<std::uint32_t>(v); }
    static LONG Receive(std::uint32_t v) { return static_cast<LONG>(v); }
};

template <>
struct Encoding<Enc::Real> {
    using In = double;
    using Out = double;
    static float Send(double v) { return static_cast<float>(v); }
    static double Receive(float v) { return v; }
};

template <>
struct Encoding<Enc::Date> {
    using In = DATE;
    using Out = DATE;
    static SYSTEMTIME Send(DATE v) {
        const auto words = SystemTimeOfDate(v);
        if (!words) throw DriverError(E_INVALIDARG);
        return *words;
    }
    static DATE Receive(const SYSTEMTIME& v) { return DateOfSystemTime(v); }
};

template <>
struct Encoding<Enc::Text> {
    using In = BSTR;
    using Out = BSTR;
    static std::string Send(BSTR v) { return AnsiOf(v); }
    static com::Bstr Receive(const std::string& v) { return com::Bstr::Attach(NewBstrOfAnsi(v)); }
};

template <>
struct Encoding<Enc::ByteList> {
    using In = SAFEARRAY**;
    using Out = void;
    static std::vector<std::uint8_t> Send(SAFEARRAY** v) { return ArrayElements<std::uint8_t>(*v); }
};

template <Enc E>
using In = typename Encoding<E>::In;
template <Enc E>
using Out = typename Encoding<E>::Out;

template <Address A>
using AddressParameter = std::conditional_t<A == Address::Laser || A == Address::Ior, INT, EPortID>;

// An output made, handed to the caller's location.
template <class T>
T Hand(T& value) {
    return value;
}
inline BSTR Hand(com::Bstr& text) { return text.Detach(); }

template <class List>
struct ReplyStorage;
template <class... R>
struct ReplyStorage<detail::TypeList<R...>> {
    using type = std::tuple<std::remove_cvref_t<R>...>;
};

}  // namespace engineering

struct EngineeringShape {
    const char* name;   // "IEngineering::put_WrUnit"
    std::uint16_t slot;
    CommandId command;
    engineering::Address address;
    engineering::ModeAnswer mode;
    engineering::EncList args;
    engineering::EncList replies;
    engineering::SaveSteps save;
};

namespace engineering {

consteval bool IsSingle(const FieldItem& item, FieldKind kind) {
    return item.count == 1 && item.width == 1 && item.first == kind;
}

// The row against its builder's fields.
consteval bool FitsItsCommand(const EngineeringShape& s) {
    const CommandSpec& spec = SpecOf(s.command);
    const std::size_t first = HasField(s.address) ? 1 : 0;
    if (spec.args.size != first + s.args.size) return false;
    if (first == 1 && !IsSingle(spec.args.items[0], KindOf(s.address))) return false;
    for (std::size_t i = 0; i < s.args.size; ++i)
        if (!IsSingle(spec.args.items[first + i], KindOf(s.args.items[i]))) return false;
    if (spec.reply.size != s.replies.size) return false;
    for (std::size_t j = 0; j < s.replies.size; ++j)
        if (!IsSingle(spec.reply.items[j], KindOf(s.replies.items[j]))) return false;
    if (spec.maskReply && s.address != Address::Sensor && s.address != Address::FiberPort) return false;
    if (s.mode.family == Family::Any && s.mode.local != Local::Nothing) return false;
    return true;
}

// The rows, named after their members (engineering_members.inc).
namespace rows {
using enum Enc;
using enum Address;
using enum Local;
#define PD_MEMBER(iface, slot, member, mode, address, builder, args, replies, save) \
    inline constexpr EngineeringShape member{#iface "::" #member, slot, CommandId::builder, address, mode, Encs args, \
                                             Encs replies, save};
#define PD_SHAPE PD_MEMBER
#include "engineering_members.inc"
#undef PD_MEMBER
#undef PD_SHAPE
}  // namespace rows

}  // namespace engineering

template <const EngineeringShape& S, class... P>
HRESULT Probedrive::RunShaped(P... params) noexcept {
    using namespace engineering;
    static_assert(FitsItsCommand(S), "the row does not fit its builder in the command table");
    constexpr std::size_t kFirstArg = TakesParameter(S.address) ? 1 : 0;
    constexpr std::size_t kFirstOut = kFirstArg + S.args.size;
    static_assert(sizeof...(P) == kFirstOut + S.replies.size, "the row's arguments and outputs are the member's");
    const std::tuple<P...> all(params...);
    using Args = std::make_index_sequence<S.args.size>;
    using Outs = std::make_index_sequence<S.replies.size>;

    const bool pointersPresent = [&]<std::size_t... I, std::size_t... J>(std::index_sequence<I...>,
                                                                         std::index_sequence<J...>) {
        [[maybe_unused]] const auto present = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
            if constexpr (S.args.items[N] == Enc::ByteList) {
                SAFEARRAY** array = std::get<kFirstArg + N>(all);
                return array && *array;
            } else {
                return true;
            }
        };
        return (present(std::integral_constant<std::size_t, I>{}) && ...) &&
               ((std::get<kFirstOut + J>(all) != nullptr) && ...);
    }(Args{}, Outs{});
    if (!pointersPresent) return E_POINTER;

    std::int16_t channel = -1;   // whose entry of a mask getter's reply the outputs take
    if constexpr (S.address == Address::FiberPort) {
        const auto fiberMode = FiberModeChannel(std::get<0>(all));
        if (!fiberMode) return E_DATA_NOT_VALID;
        channel = *fiberMode;
    }

    const auto work = [&]() -> HRESULT {
        Instrument& instrument = m_context->RequireInstrument();
        if constexpr (S.address == Address::Sensor) channel = State().SelectedSensorChannel();
        auto wires = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return std::tuple{Encoding<S.args.items[I]>::Send(std::get<kFirstArg + I>(all))...};
        }(Args{});
        [[maybe_unused]] const auto field = [&] {
            if constexpr (S.address == Address::Sensor || S.address == Address::FiberPort)
                return ChannelMask(channel);
            else if constexpr (S.address == Address::SourcePort)
                return MaskOfPort(std::get<0>(all));
            else if constexpr (S.address == Address::Laser || S.address == Address::Ior)
                return static_cast<std::uint8_t>(std::get<0>(all));
            else
                return 0;
        }();

        if constexpr (S.save.eepromLock) instrument.WriteRegister(kRegisterEepromLock, 1);
        using Builder = Command<S.command>;
        typename ReplyStorage<typename Builder::ReplyList>::type replies{};
        std::apply(
            [&](auto&... w) {
                std::apply(
                    [&](auto&... r) {
                        if constexpr (HasField(S.address))
                            Builder{}(instrument, field, w..., r...);
                        else
                            Builder{}(instrument, w..., r...);
                    },
                    replies);
            },
            wires);

        [&]<std::size_t... J>(std::index_sequence<J...>) {
            using Index = std::size_t;
            [[maybe_unused]] const auto entry = [&]<Index N>(std::integral_constant<Index, N>) -> const auto& {
                if constexpr (SpecOf(S.command).maskReply)
                    return std::get<N + 1>(replies)[static_cast<Index>(channel)];
                else
                    return std::get<N>(replies);
            };
            [[maybe_unused]] auto made =
                std::tuple{Encoding<S.replies.items[J]>::Receive(entry(std::integral_constant<Index, J>{}))...};
            ((*std::get<kFirstOut + J>(all) = Hand(std::get<J>(made))), ...);
        }(Outs{});

        // The command is out: a pause cut short because the driver is going away changes nothing.
        if constexpr (S.save.pauseMs != 0) instrument.GetPauses().Pause(S.save.pauseMs);
        return S_OK;
    };

    const auto local = [&]() -> HRESULT {
        constexpr Local kind = S.mode.local;
        if constexpr (kind == Local::Pause) {
            m_context->Pause(static_cast<std::uint32_t>(S.mode.value));
        } else if constexpr (kind != Local::Nothing) {
            if (kind == Local::Random && State().InitializationMode != Simulator) return S_OK;
            [&]<std::size_t... J>(std::index_sequence<J...>) {
                const auto answer = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
                    using T = Out<S.replies.items[N]>;
                    if constexpr (kind == Local::Label) {
                        return NewBstrOfAnsi("Simulator");
                    } else if constexpr (kind == Local::Clock) {
                        SYSTEMTIME now{};
                        GetLocalTime(&now);
                        DATE date = 0;
                        SystemTimeToVariantTime(&now, &date);
                        return date;
                    } else if constexpr (kind == Local::Random) {
                        return static_cast<T>(static_cast<float>(m_context->Random().Next()) * S.mode.value);
                    } else {
                        return static_cast<T>(S.mode.value);
                    }
                };
                ((*std::get<kFirstOut + J>(all) = answer(std::integral_constant<std::size_t, J>{})), ...);
            }(Outs{});
        }
        return S_OK;
    };

    if constexpr (S.mode.family == Family::Any)
        return ContextLocked(work);
    else
        return ModeTested(S.mode.family == Family::Rs232 ? ModeTest::Rs232Only : ModeTest::SimulatorLocal, local,
                          work);
}

}  // namespace probedrive
