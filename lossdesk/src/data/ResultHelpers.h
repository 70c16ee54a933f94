// The result helpers of the grid fillers and the exporter: where a wavelength stands in a
// list, whether two lists are equal, and the extension of a file path.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace lossdesk::modResults {

// A list of wavelengths; absent (nullopt) until a filler has drawn its first header. An absent
// list is unequal to every list.
using WavelengthList = std::optional<std::vector<double>>;

// The 1-based position of the first element equal to `value` (exact comparison); the element
// count + 1 when none is.
int IndexOfValue(const std::vector<double>& list, double value);

// True when both lists are present, have the same length and equal elements (two empty lists
// are equal).
bool AreArraysEqual(const WavelengthList& first, const WavelengthList& second);

// The text after the last "." of the path's last component (components are separated by "/"
// and "\"), or the whole component when it has no "."; an empty path gives an empty text.
QString GetFileExtension(const QString& path);

}  // namespace lossdesk::modResults
