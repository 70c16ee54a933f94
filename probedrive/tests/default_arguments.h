// Calls an interface member with a plain argument of each type it takes, for the tests and the
// benchmark that go through every member of the engineering faces.
#pragma once

#include <deque>
#include <tuple>
#include <type_traits>

#include "com/bstr.h"
#include "com/safearray.h"
#include "probedrive/probedrive.h"

namespace pdtest {

// What keeps the plain arguments of one call alive: texts, arrays and out locations.
struct ArgumentStore {
    union Location {
        INT n;
        double d;
        VARIANT_BOOL b;
        ESensorType sensor;
        EFiberMode mode;
    };
    std::deque<com::Bstr> texts;
    std::deque<com::SafeArray> arrays;
    std::deque<Location> locations;
};

// A plain argument of each type: 1, 0.5 (a valid DATE as well), TRUE, port A, the detector,
// single mode, the text "AB"; an out pointer to fresh storage (an out array or text is freed with
// the store).
template <class A>
A DefaultArgument(ArgumentStore& store) {
    using Location = ArgumentStore::Location;
    if constexpr (std::is_same_v<A, BSTR>) return store.texts.emplace_back(u"AB").Get();
    else if constexpr (std::is_same_v<A, BSTR*>) return &store.texts.emplace_back();
    else if constexpr (std::is_same_v<A, SAFEARRAY**>) return &store.arrays.emplace_back();
    else if constexpr (std::is_same_v<A, INT*>) return &store.locations.emplace_back(Location{.n = 0}).n;
    else if constexpr (std::is_same_v<A, double*>) return &store.locations.emplace_back(Location{.d = 0}).d;
    else if constexpr (std::is_same_v<A, VARIANT_BOOL*>) return &store.locations.emplace_back(Location{.b = 0}).b;
    else if constexpr (std::is_same_v<A, ESensorType*>) return &store.locations.emplace_back(Location{.sensor = {}}).sensor;
    else if constexpr (std::is_same_v<A, EFiberMode*>) return &store.locations.emplace_back(Location{.mode = {}}).mode;
    else if constexpr (std::is_same_v<A, EPortID>) return PortA_MonoMode;
    else if constexpr (std::is_same_v<A, ESensorType>) return SensorDetector;
    else if constexpr (std::is_same_v<A, EFiberMode>) return SingleMode;
    else if constexpr (std::is_same_v<A, VARIANT_BOOL>) return VARIANT_TRUE;
    else if constexpr (std::is_same_v<A, double>) return 0.5;
    else return A{1};
}

// The member called on `face` with a plain argument of each type.
template <class I, class... A>
HRESULT CallWithDefaults(I* face, HRESULT (I::*member)(A...)) {
    ArgumentStore store;
    std::tuple<A...> arguments{DefaultArgument<A>(store)...};
    return std::apply([&](A... a) { return (face->*member)(a...); }, arguments);
}

}  // namespace pdtest
