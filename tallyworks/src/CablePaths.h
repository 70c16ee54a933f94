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
    // One string made to its length at once: a cable builds one of these for every fibre test
    // it saves or loads.
    char16_t digits[20];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + position % 10);
        position /= 10;
    } while (position);
    const std::u16string_view parent = PathView(path);
    std::u16string p;
    p.reserve(parent.size() + list.size() + 2 + n);
    p.append(parent).append(1, u'\\').append(list).append(1, u'\\');
    while (n) p += digits[--n];
    return com::Bstr(std::u16string_view(p));
}

}  // namespace tallyworks
