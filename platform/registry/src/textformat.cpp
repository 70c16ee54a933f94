// The text format of a registry file: the writer and the parser (see docs/registry.md).

#include "textformat.h"

#include <cstdint>
#include <vector>

#include "fold.h"

namespace reg::detail {
namespace {

// Turns a tree of keys and values into lines of printable ASCII and back. The writer puts out the
// header, the root's values, then the keys depth first, each followed by its own values, and the
// end line. The parser reads the same lines in one pass and keeps a current node that value lines
// belong to, so line order carries meaning: a parent's line must come before its children's, and a
// value attaches to the key line last read. Parsing builds a tree of its own and moves it into the
// caller's only after the end line has been checked.
constexpr std::string_view kHeader = "OLTS-REGISTRY 1";
constexpr std::string_view kEnd = "END";

const char kHex[] = "0123456789ABCDEF";

// Bytes outside printable ASCII, the quote and the percent sign become a percent sign and two hex
// digits: a newline is written %0A. A token therefore holds no raw newline, which lets Parse cut
// the text into lines before looking at quotes.
void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char ch : s) {
        // Where char is signed, a byte from 0x80 up would be negative and c >> 4 would index
        // before kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c <= 0x7E && c != '"' && c != '%') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out += '"';
}

// The line carries the name as spelled; the folded form is only the map key, and Parse computes it
// again.
void SerializeValues(std::string& out, const Node& n) {
    for (const auto& [folded, e] : n.values) {
        switch (e.value.type) {
            case ValueType::String:
                out += "S ";
                AppendQuoted(out, e.name);
                out += ' ';
                AppendQuoted(out, e.value.text);
                break;
            case ValueType::Dword:
                out += "D ";
                AppendQuoted(out, e.name);
                out += ' ';
                out += std::to_string(e.value.dword);
                break;
            case ValueType::Binary:
                out += "B ";
                AppendQuoted(out, e.name);
                out += " \"";
                // Hex digits need no escaping, and no bytes at all give an empty pair of quotes.
                for (std::uint8_t b : e.value.bytes) {
                    out += kHex[b >> 4];
                    out += kHex[b & 15];
                }
                out += '"';
                break;
        }
        out += '\n';
    }
}

// prefix holds the quoted path of n and is shared by the whole recursion. Key A with child B gives
// the lines K "A" and K "A" "B".
void SerializeKeys(std::string& out, const Node& n, std::string& prefix) {
    for (const auto& [folded, child] : n.children) {
        std::size_t mark = prefix.size();
        prefix += ' ';
        AppendQuoted(prefix, child->name);
        out += 'K';
        out += prefix;
        out += '\n';
        SerializeValues(out, *child);
        SerializeKeys(out, *child, prefix);
        // Cuts the path back to n, or the next sibling would be written as a child of this one.
        prefix.resize(mark);
    }
}

// Lowercase digits are read too, though the writer uses only uppercase.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads one line at a time and its quoted tokens; every method returns false on bad syntax.
class LineReader {
public:
    explicit LineReader(std::string_view line) : m_s(line) {}
    bool AtEnd() const { return m_i == m_s.size(); }
    bool Space() {
        if (m_i >= m_s.size() || m_s[m_i] != ' ') return false;
        ++m_i;
        return true;
    }
    // Starts on the opening quote and leaves m_i just past the closing one. On failure out may
    // hold part of the token.
    bool Quoted(std::string& out) {
        out.clear();
        if (m_i >= m_s.size() || m_s[m_i] != '"') return false;
        for (++m_i; m_i < m_s.size(); ++m_i) {
            const auto c = static_cast<unsigned char>(m_s[m_i]);
            if (c == '"') {
                ++m_i;
                return true;
            }
            if (c == '%') {
                // The closing quote can count as one of these two bytes, as in "cut%4"; HexDigit
                // then refuses it.
                if (m_i + 2 >= m_s.size()) return false;
                int hi = HexDigit(m_s[m_i + 1]), lo = HexDigit(m_s[m_i + 2]);
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                m_i += 2;
            } else if (c >= 0x20 && c <= 0x7E) {
                out += static_cast<char>(c);
            } else {
                return false;
            }
        }
        return false;   // no closing quote
    }
    // acc is checked after each digit, so the next multiplication cannot overflow 64 bits:
    // 4294967296 fails at its tenth digit. An eleventh digit fails even after leading zeros.
    bool Decimal(std::uint32_t& v) {
        std::uint64_t acc = 0;
        std::size_t digits = 0;
        while (m_i < m_s.size() && m_s[m_i] >= '0' && m_s[m_i] <= '9') {
            acc = acc * 10 + static_cast<std::uint64_t>(m_s[m_i] - '0');
            if (++digits > 10 || acc > 0xFFFFFFFFull) return false;
            ++m_i;
        }
        v = static_cast<std::uint32_t>(acc);
        return digits > 0;
    }

private:
    std::string_view m_s;
    std::size_t m_i = 0;
};

bool ParseHex(const std::string& hex, std::vector<std::uint8_t>& out) {
    if (hex.size() % 2 != 0) return false;
    out.resize(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

// Asked after the escapes are decoded, so "A%5CB" is refused as well. Value names are not held to
// this rule: they may be empty or contain separators.
bool IsKeyName(const std::string& n) {
    return !n.empty() && n.find('\\') == std::string::npos && n.find('/') == std::string::npos;
}

}  // namespace

std::string Serialize(const Node& root) {
    std::string out(kHeader);
    out += '\n';
    // The root has no key line; its values come first, where Parse still has the root as its
    // current node.
    SerializeValues(out, root);
    std::string prefix;
    SerializeKeys(out, root, prefix);
    out += kEnd;
    out += '\n';
    return out;
}

Status Parse(std::string_view data, Node& root) {
    auto nextLine = [&data](std::string_view& line) {
        auto nl = data.find('\n');
        if (nl == std::string_view::npos) return false;   // every line ends with a newline
        line = data.substr(0, nl);
        data.remove_prefix(nl + 1);
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line != kHeader) return InvalidData;

    Node tree;
    Node* current = &tree;
    std::string name, text;
    bool ended = false;
    while (nextLine(line)) {
        if (line == kEnd) {
            ended = true;
            break;
        }
        // Keeps line[0] and substr(1) valid, and refuses blank lines.
        if (line.size() < 2) return InvalidData;
        const char kind = line[0];
        LineReader r(line.substr(1));
        if (kind == 'K') {
            // The full path of a key whose parent came before it.
            Node* parent = &tree;
            std::size_t depth = 0;
            std::string last;
            while (!r.AtEnd()) {
                if (!r.Space() || !r.Quoted(name) || !IsKeyName(name) || ++depth > kMaxDepth)
                    return InvalidData;
                // Steps into the name read on the turn before, so the final name is left over as
                // the key to add. An empty last means no name yet, since IsKeyName refuses empty
                // names.
                if (!last.empty()) {
                    parent = parent->Child(last);
                    if (!parent) return InvalidData;
                }
                last = name;
            }
            if (depth == 0) return InvalidData;
            // The lookup is by folded name, so "A" and "a" share a slot. It may add an empty slot,
            // filled just below.
            auto& slot = parent->children[Fold(last)];
            if (slot) return InvalidData;   // the same key twice
            slot = std::make_unique<Node>();
            slot->name = last;
            current = slot.get();
            continue;
        }
        Value v;
        if (!r.Space() || !r.Quoted(name) || !r.Space()) return InvalidData;
        if (kind == 'S') {
            v.type = ValueType::String;
            if (!r.Quoted(v.text)) return InvalidData;
        } else if (kind == 'D') {
            v.type = ValueType::Dword;
            if (!r.Decimal(v.dword)) return InvalidData;
        } else if (kind == 'B') {
            v.type = ValueType::Binary;
            if (!r.Quoted(text) || !ParseHex(text, v.bytes)) return InvalidData;
        } else {
            return InvalidData;
        }
        if (!r.AtEnd()) return InvalidData;
        auto [it, inserted] = current->values.try_emplace(Fold(name));
        if (!inserted) return InvalidData;   // the same value twice
        it->second.name = name;
        it->second.value = std::move(v);
    }
    // nextLine shortens data as it goes, so whatever is left here stood after the end line.
    if (!ended || !data.empty()) return InvalidData;   // cut short, or something after the end
    root = std::move(tree);
    return Ok;
}

}  // namespace reg::detail
