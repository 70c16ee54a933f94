// Moving numeric arrays between SAFEARRAYs and the standard containers.
//
// Reading (SafeArrayToVector): the array must be one-dimensional (any lower bound) with
// elements of the expected type: VT_I4 or VT_INT for int, VT_R8 for double. Its elements, from
// the lower to the upper bound, are appended to the vector (which is not emptied first). The
// caller keeps the array.
// Making (VectorToSafeArray, SetToSafeArray): a new one-dimensional array with lower bound 0
// and exactly as many elements, VT_I4 for int and VT_R8 for double; ownership passes to the
// caller through the out-parameter (whatever it held is overwritten, not freed).
//
// Failures throw ECOMError, so inside a method frame the method returns:
//   E_POINTER            a null out-parameter
//   E_INVALIDARG         a null array, or one whose dimension count is not 1
//   DISP_E_TYPEMISMATCH  an array whose element type is not the expected one
//   E_OUTOFMEMORY        the new array cannot be made (the out-parameter is then null)
//   the runtime's code   when the array's data cannot be reached (a locked array)
#pragma once

#include <cstddef>
#include <set>
#include <vector>

#include "com/oleauto.h"

namespace QuorvelError {

template <class T>
void SafeArrayToVector(SAFEARRAY* array, std::vector<T>& values);
template <>
void SafeArrayToVector<int>(SAFEARRAY* array, std::vector<int>& values);
template <>
void SafeArrayToVector<double>(SAFEARRAY* array, std::vector<double>& values);

template <class T>
void VectorToSafeArray(SAFEARRAY** out, const T* first, std::size_t count);
template <>
void VectorToSafeArray<int>(SAFEARRAY** out, const int* first, std::size_t count);
template <>
void VectorToSafeArray<double>(SAFEARRAY** out, const double* first, std::size_t count);

// The set's elements in ascending order, as a VT_R8 array.
void SetToSafeArray(SAFEARRAY** out, const std::set<double>& values);

}  // namespace QuorvelError
