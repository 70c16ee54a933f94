// The in-memory document over libxml2 (see xml/document.h).

#include "xml/document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/uri.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <memory>
#include <new>

#include "system/utf8.h"

namespace xml {
namespace {

// libxml2's global set-up is not safe to race (its dictionary lock, its thread keys): it is
// done once, before the first document of the process.
void InitialiseLibrary() {
    static const bool done = [] {
        xmlInitParser();
        return true;
    }();
    (void)done;
}

template <class T>
T* Made(T* made) {
    if (!made) throw std::bad_alloc();
    return made;
}

const xmlChar* Chars(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

int Length(std::string_view s) {
    if (s.size() > static_cast<std::size_t>(INT_MAX)) throw std::bad_alloc();
    return static_cast<int>(s.size());
}

// The characters XML 1.0 allows: TAB, LF, CR, U+0020 to U+D7FF, U+E000 to U+FFFD and the
// supplementary planes.
bool AllowedAscii(unsigned char c) { return c >= 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }
bool Allowed(char32_t c) {
    if (c < 0x80) return AllowedAscii(static_cast<unsigned char>(c));
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// UTF-8 text that XML allows as it stands (the usual case: numbers, names, plain text) is
// passed through untouched; anything else is rebuilt with U+FFFD in place of each character
// XML does not allow and of each ill-formed part.
std::string_view XmlText(std::string_view utf8, std::string& scratch) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            if (!AllowedAscii(b)) break;
            ++i;
            continue;
        }
        const sys::Utf8Char c = sys::DecodeUtf8(utf8, i);
        if (!c.valid || !Allowed(c.value)) break;
        i += c.length;
    }
    if (i == utf8.size()) return utf8;

    scratch.assign(utf8.substr(0, i));
    while (i < utf8.size()) {
        const sys::Utf8Char c = sys::DecodeUtf8(utf8, i);
        sys::AppendUtf8(scratch, c.valid && Allowed(c.value) ? c.value : sys::kReplacementCharacter);
        i += c.length;
    }
    return scratch;
}

std::string_view XmlText(std::u16string_view text, std::string& scratch) {
    scratch.clear();
    scratch.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            if (AllowedAscii(static_cast<unsigned char>(c))) {
                scratch += static_cast<char>(c);
            } else {
                sys::AppendUtf8(scratch, sys::kReplacementCharacter);
            }
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        sys::AppendUtf8(scratch, Allowed(c) ? c : sys::kReplacementCharacter);
    }
    return scratch;
}

// Texts up to this length are kept once per document in its dictionary, as libxml2's own
// parser keeps short texts: a report repeats the same few value texts thousands of times.
constexpr std::size_t kInternedText = 32;

void AddText(xmlNode* node, std::string_view safeUtf8) {
    if (safeUtf8.empty()) return;
    const auto* bytes = reinterpret_cast<const xmlChar*>(safeUtf8.data());
    xmlNode* text = nullptr;
    if (safeUtf8.size() <= kInternedText) {
        const xmlChar* interned = xmlDictLookup(node->doc->dict, bytes, Length(safeUtf8));
        if (!interned) throw std::bad_alloc();
        // libxml2 frees a node's content only when its document's dictionary does not own it.
        text = Made(xmlNewDocText(node->doc, nullptr));
        text->content = const_cast<xmlChar*>(interned);
    } else {
        text = Made(xmlNewDocTextLen(node->doc, bytes, Length(safeUtf8)));
    }
    if (!xmlAddChild(node, text)) {
        xmlFreeNode(text);
        throw std::bad_alloc();
    }
}

xmlNode* AddElement(xmlNode* parent, const char* name) {
    xmlNode* node = Made(xmlNewDocNode(parent->doc, nullptr, Chars(name), nullptr));
    if (!xmlAddChild(parent, node)) {
        xmlFreeNode(node);
        throw std::bad_alloc();
    }
    return node;
}

struct SaveState {
    const Document::Writer* write;
    bool refused = false;
};

int WriteCallback(void* context, const char* buffer, int len) {
    auto* state = static_cast<SaveState*>(context);
    if (state->refused) return -1;
    if (len > 0 && !(*state->write)(std::string_view(buffer, static_cast<std::size_t>(len)))) {
        state->refused = true;
        return -1;
    }
    return len;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Element

Element Element::AppendElement(const char* name) { return Element(AddElement(m_node, name)); }

Element Element::AppendElement(const char* name, std::u16string_view text) {
    Element child(AddElement(m_node, name));
    child.AppendText(text);
    return child;
}

Element Element::AppendElement(const char* name, std::string_view utf8Text) {
    Element child(AddElement(m_node, name));
    child.AppendText(utf8Text);
    return child;
}

void Element::AppendText(std::u16string_view text) {
    std::string scratch;
    AddText(m_node, XmlText(text, scratch));
}

void Element::AppendText(std::string_view utf8Text) {
    std::string scratch;
    AddText(m_node, XmlText(utf8Text, scratch));
}

void Element::SetAttribute(const char* name, std::string_view utf8Value) {
    std::string scratch;
    const std::string value(XmlText(utf8Value, scratch));   // libxml2 wants it terminated
    Made(xmlSetProp(m_node, Chars(name), reinterpret_cast<const xmlChar*>(value.c_str())));
}

// ---------------------------------------------------------------------------------------
// Document

Document::Document() {
    InitialiseLibrary();
    m_doc = Made(xmlNewDoc(Chars("1.0")));
    // Element names are few and repeated many times: the document's dictionary keeps one copy
    // of each instead of one allocation per element.
    m_doc->dict = xmlDictCreate();
    if (!m_doc->dict) {
        xmlFreeDoc(m_doc);
        throw std::bad_alloc();
    }
}

Document::~Document() { xmlFreeDoc(m_doc); }

void Document::AppendProcessingInstruction(const char* target, std::string_view utf8Content) {
    std::string scratch;
    const std::string content(XmlText(utf8Content, scratch));
    xmlNode* pi = Made(xmlNewDocPI(m_doc, Chars(target), reinterpret_cast<const xmlChar*>(content.c_str())));
    if (!xmlAddChild(reinterpret_cast<xmlNode*>(m_doc), pi)) {
        xmlFreeNode(pi);
        throw std::bad_alloc();
    }
}

Element Document::CreateRoot(const char* name) {
    xmlNode* root = Made(xmlNewDocNode(m_doc, nullptr, Chars(name), nullptr));
    xmlDocSetRootElement(m_doc, root);
    return Element(root);
}

bool Document::Save(const Writer& write) const {
    SaveState state{&write};
    xmlSaveCtxt* ctxt = xmlSaveToIO(&WriteCallback, nullptr, &state, "UTF-8", 0);
    if (!ctxt) throw std::bad_alloc();
    const long saved = xmlSaveDoc(ctxt, m_doc);
    const int closed = xmlSaveClose(ctxt);
    if (state.refused) return false;
    if (saved < 0 || closed < 0) throw std::bad_alloc();   // libxml2's own buffers failed
    return true;
}

std::string Document::ToString() const {
    std::string out;
    Save([&](std::string_view bytes) {
        out.append(bytes);
        return true;
    });
    return out;
}

// ---------------------------------------------------------------------------------------

std::string RelativeUriReference(std::u16string_view path) {
    std::u16string slashed(path);
    for (char16_t& c : slashed)
        if (c == u'\\') c = u'/';
    const std::string utf8 = sys::Utf16ToUtf8(slashed);
    std::string out;
    // libxml2 escapes terminated texts: a NUL of the path is encoded here, between the pieces.
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = utf8.find('\0', start);
        const std::string piece = utf8.substr(start, nul == std::string::npos ? std::string::npos : nul - start);
        std::unique_ptr<xmlChar, decltype(xmlFree)> escaped(xmlURIEscapeStr(Chars(piece.c_str()), Chars("/")),
                                                            xmlFree);
        if (!escaped) throw std::bad_alloc();
        // libxml2 leaves "@" as it is; it is not among the unreserved characters either.
        for (const xmlChar* p = escaped.get(); *p; ++p) {
            if (*p == '@') {
                out += "%40";
            } else {
                out += static_cast<char>(*p);
            }
        }
        if (nul == std::string::npos) break;
        out += "%00";
        start = nul + 1;
    }
    return out;
}

}  // namespace xml
