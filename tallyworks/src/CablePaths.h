// Key paths of the results file: a child node is its parent's path, a backslash and its name;
// an item of a list is its owner's path, a backslash, the list's name, a backslash and the
// item's 0-based position in decimal ("OLTS7740\FiberTests\10").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "com/bstr.h"

namespace tallyworks {

inline std::u16string_view PathView(BSTR path) {
    return path ? std::u16string_view(path, SysStringLen(path)) : std::u16string_view();
}

inline com::Bstr ChildPath(BSTR path, std::u16string_view name) {
    std::u16string p(PathView(path));
    p += u'\\';
    p += name;
    return com::Bstr(std::u16string_view(p));
}

inline com::Bstr ItemPath(BSTR path, std::u16string_view list, std::size_t position) {
    std::u16string p(PathView(path));
    p += u'\\';
    p += list;
    p += u'\\';
    const std::string digits = std::to_string(position);
    p.append(digits.begin(), digits.end());
    return com::Bstr(std::u16string_view(p));
}

}  // namespace tallyworks
