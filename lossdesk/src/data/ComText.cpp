#include "data/ComText.h"

namespace lossdesk {

std::vector<double> TakeDoubles(SAFEARRAY* array) {
    com::SafeArray owned = com::SafeArray::Attach(array);
    if (!array) return {};
    if (owned.Dims() != 1 || owned.ElementType() != VT_R8) throw Failure::FromHResult(DISP_E_TYPEMISMATCH);
    const LONG count = owned.UBound() - owned.LBound() + 1;
    if (count <= 0) return {};
    com::SafeArrayAccess access(array);
    const double* data = access.Data<double>();
    return std::vector<double>(data, data + count);
}

}  // namespace lossdesk
