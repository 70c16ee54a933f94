#include "KeyTree.h"

namespace registryfile {

char16_t FoldChar(char16_t c) noexcept {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    if (c < 0x100) {
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
        if (c == 0xFF) return 0x178;
        return c;
    }
    if (c < 0x180) {
        // Latin Extended-A: upper and lower case side by side; dotted and dotless i, kra,
        // n preceded by apostrophe and long s have no simple partner of their own here.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x178 || c == 0x17F) return c;
        const bool oddIsLower = (c < 0x138) || (c >= 0x14A && c < 0x178);
        if (oddIsLower) return (c & 1) ? static_cast<char16_t>(c - 1) : c;
        return (c & 1) ? c : static_cast<char16_t>(c - 1);   // 0x139-0x148, 0x179-0x17E
    }
    if (c >= 0x3AC && c <= 0x3CE) {   // Greek
        if (c == 0x3AC) return 0x386;
        if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 0x25);
        if (c >= 0x3B1 && c <= 0x3CB) return static_cast<char16_t>(c == 0x3C2 ? 0x3A3 : c - 0x20);
        if (c == 0x3CC) return 0x38C;
        if (c >= 0x3CD) return static_cast<char16_t>(c - 0x3F);
        return c;
    }
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);   // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    return c;
}

std::u16string FoldCase(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) c = FoldChar(c);
    return out;
}

std::vector<std::u16string_view> SplitPath(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// ---------------------------------------------------------------------------------------

Key* Key::FindChild(const std::u16string& folded) const {
    auto it = m_childIndex.find(folded);
    return it == m_childIndex.end() ? nullptr : it->second;
}

Key& Key::AddChild(std::u16string name, std::u16string folded) {
    m_children.push_back(std::make_unique<Key>(std::move(name)));
    Key* child = m_children.back().get();
    try {
        m_childIndex.emplace(std::move(folded), child);
    } catch (...) {
        m_children.pop_back();
        throw;
    }
    return *child;
}

const Value* Key::FindValue(const std::u16string& foldedTag) const {
    auto it = m_valueIndex.find(foldedTag);
    return it == m_valueIndex.end() ? nullptr : &m_values[it->second];
}

bool Key::SetValue(Value&& v, std::u16string foldedTag) {
    auto it = m_valueIndex.find(foldedTag);
    if (it != m_valueIndex.end()) {
        Value& old = m_values[it->second];
        v.name.swap(old.name);   // the tag keeps its first spelling
        old = std::move(v);
        return false;
    }
    m_values.push_back(std::move(v));
    try {
        m_valueIndex.emplace(std::move(foldedTag), static_cast<std::uint32_t>(m_values.size() - 1));
    } catch (...) {
        m_values.pop_back();
        throw;
    }
    return true;
}

void Key::Reserve(std::size_t values, std::size_t children) {
    m_values.reserve(values);
    m_valueIndex.reserve(values);
    m_children.reserve(children);
    m_childIndex.reserve(children);
}

// ---------------------------------------------------------------------------------------

const Key* KeyTree::Find(std::u16string_view path) const {
    const Key* key = m_root.get();
    std::u16string folded;
    std::size_t depth = 0;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) {
            if (++depth > kMaxDepth) return nullptr;
            folded = FoldCase(path.substr(start, end - start));
            key = key->FindChild(folded);
            if (!key) return nullptr;
        }
        start = end + 1;
    }
    return key;
}

Key* KeyTree::FindOrCreate(std::u16string_view path, PathCheck* why) {
    const auto parts = SplitPath(path);
    PathCheck check = PathCheck::Ok;
    if (parts.size() > kMaxDepth) check = PathCheck::TooDeep;
    for (auto p : parts)
        if (p.size() > kMaxKeyNameLength) check = PathCheck::NameTooLong;
    if (why) *why = check;
    if (check != PathCheck::Ok) return nullptr;

    Key* key = m_root.get();
    for (auto p : parts) {
        std::u16string folded = FoldCase(p);
        Key* child = key->FindChild(folded);
        key = child ? child : &key->AddChild(std::u16string(p), std::move(folded));
    }
    return key;
}

void KeyTree::Clear() { m_root = std::make_unique<Key>(std::u16string()); }

}  // namespace registryfile
