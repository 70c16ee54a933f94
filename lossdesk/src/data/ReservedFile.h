// A new, empty file with a random name made exclusively in a folder: nobody else's file of that
// name can exist, and none is ever replaced by it.
#pragma once

#include <QString>

namespace lossdesk {

class Failure;

// The failure of a file operation that set `error` (an errno value) on `path`: the system's text
// and the path, with the matching HRESULT (not found, access denied, else E_FAIL).
Failure ErrnoFailure(int error, const QString& path);

// The full path of a new empty file "<prefix><6 random characters><suffix>" in `folder`;
// a Failure naming the folder when none can be made there.
QString ReserveFile(const QString& folder, const QString& prefix, const QString& suffix);

}  // namespace lossdesk
