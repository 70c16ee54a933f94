/*
 * Copies numbers between one-dimensional SAFEARRAYs and C++ containers of int or double. Two
 * templates hold the checks and the memory handling, and the public functions pick the element
 * type for them. Reading verifies shape and type before touching the data; writing hands the array
 * over only once it is filled.
 */
#include "errorhandling/SafeArrayConv.h"

#include <cstring>
#include <limits>

#include "com/safearray.h"
#include "errorhandling/MethodFrame.h"

namespace QuorvelError {

namespace {

// The unnamed pointer only selects the overload for T and is never read.
bool IsElementType(VARTYPE vt, int*) { return vt == VT_I4 || vt == VT_INT; }
bool IsElementType(VARTYPE vt, double*) { return vt == VT_R8; }

// Appends to what the vector already holds, and leaves the array with its owner.
template <class T>
void ReadArray(SAFEARRAY* array, std::vector<T>& values) {
    XCHECK_COND(array != nullptr, E_INVALIDARG);
    XCHECK_COND(SafeArrayGetDim(array) == 1, E_INVALIDARG);
    VARTYPE vt = VT_EMPTY;
    XCHECK_HR(SafeArrayGetVartype(array, &vt));
    XCHECK_COND(IsElementType(vt, static_cast<T*>(nullptr)), DISP_E_TYPEMISMATCH);
    XCHECK_COND(SafeArrayGetElemsize(array) == sizeof(T), DISP_E_TYPEMISMATCH);
    LONG lower = 0, upper = -1;
    XCHECK_HR(SafeArrayGetLBound(array, 1, &lower));
    XCHECK_HR(SafeArrayGetUBound(array, 1, &upper));
    // Bounds are inclusive: 0 to 4 gives 5, and an empty array's 0 to -1 gives 0. The wider type
    // keeps the subtraction from overflowing.
    const long long count = static_cast<long long>(upper) - static_cast<long long>(lower) + 1;
    if (count <= 0) return;
    void* data = nullptr;
    XCHECK_HR(SafeArrayAccessData(array, &data));
    // Releases the data on the way out, also when the insert throws.
    struct Unaccess {
        SAFEARRAY* a;
        ~Unaccess() { SafeArrayUnaccessData(a); }
    } unaccess{array};
    const T* first = static_cast<const T*>(data);
    values.insert(values.end(), first, first + count);
}

// The local array owns the memory until Detach, so a failure frees it and leaves *out null. With a
// count of 0, fill is not called and an empty array is returned.
template <class T>
void MakeArray(SAFEARRAY** out, VARTYPE vt, std::size_t count, const auto& fill) {
    XCHECK_COND(out != nullptr, E_POINTER);
    *out = nullptr;
    XCHECK_COND(count <= std::numeric_limits<ULONG>::max(), E_OUTOFMEMORY);
    com::SafeArray array = com::SafeArray::Attach(SafeArrayCreateVector(vt, 0, static_cast<ULONG>(count)));
    XCHECK_COND(array.Get() != nullptr, E_OUTOFMEMORY);
    if (count > 0) {
        void* data = nullptr;
        XCHECK_HR(SafeArrayAccessData(array.Get(), &data));
        fill(static_cast<T*>(data));
        XCHECK_HR(SafeArrayUnaccessData(array.Get()));
    }
    *out = array.Detach();
}

}  // namespace

template <>
void SafeArrayToVector<int>(SAFEARRAY* array, std::vector<int>& values) {
    ReadArray(array, values);
}

template <>
void SafeArrayToVector<double>(SAFEARRAY* array, std::vector<double>& values) {
    ReadArray(array, values);
}

template <>
void VectorToSafeArray<int>(SAFEARRAY** out, const int* first, std::size_t count) {
    // The byte count relies on LONG and int having the same size.
    MakeArray<LONG>(out, VT_I4, count, [&](LONG* data) { std::memcpy(data, first, count * sizeof(int)); });
}

template <>
void VectorToSafeArray<double>(SAFEARRAY** out, const double* first, std::size_t count) {
    // Copied byte for byte: marker NaNs keep their bits.
    MakeArray<double>(out, VT_R8, count, [&](double* data) { std::memcpy(data, first, count * sizeof(double)); });
}

// Elements are written in the set's iteration order.
void SetToSafeArray(SAFEARRAY** out, const std::set<double>& values) {
    MakeArray<double>(out, VT_R8, values.size(), [&](double* data) {
        std::size_t i = 0;
        for (double v : values) std::memcpy(&data[i++], &v, sizeof v);
    });
}

}  // namespace QuorvelError
