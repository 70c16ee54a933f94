// A thin layer over libxml2 for documents built in memory and saved as UTF-8: a document, its
// elements, their texts and attributes, processing instructions at document level, and the
// serialisation. The tree is libxml2's own; the handles here only reach into it.
//
//   xml::Document doc;
//   doc.AppendProcessingInstruction("xml-stylesheet", "type=\"text/xsl\" href=\"r.xsl\"");
//   xml::Element root = doc.CreateRoot("Report");
//   root.AppendElement("Title", u"a < b & c");           // escaped when the document is saved
//   root.AppendElement("Value", "12.5").SetAttribute("Valid", "TRUE");
//   doc.Save([&](std::string_view bytes) { return out.Write(bytes); });
//
// Texts (element contents and attribute values) are taken as UTF-16 or as UTF-8 and always
// make a well-formed document: markup characters are escaped on saving, and every character
// that XML 1.0 does not allow (C0 controls other than TAB, LF and CR; U+FFFE and U+FFFF;
// unpaired surrogates; ill-formed UTF-8) becomes U+FFFD. A CR in a text is saved as "&#13;",
// so it survives a parser's line-end normalisation. Element and attribute names and
// processing-instruction targets are the caller's literals and are not checked.
//
// Failures to allocate throw std::bad_alloc. A document and its handles are used by one
// thread at a time; different documents may be used on different threads.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct _xmlDoc;
struct _xmlNode;

namespace xml {

// An element of a Document. A plain handle: copying it does not copy the element, and it is
// valid while its document lives. A default-made handle refers to nothing and must not be used.
class Element {
public:
    Element() = default;
    explicit operator bool() const { return m_node != nullptr; }

    // A new empty element appended as the last child.
    Element AppendElement(const char* name);
    // A new element holding `text` appended as the last child; an empty text gives an empty
    // element.
    Element AppendElement(const char* name, std::u16string_view text);
    Element AppendElement(const char* name, std::string_view utf8Text);
    Element AppendElement(const char* name, const char* utf8Text) {
        return AppendElement(name, std::string_view(utf8Text));
    }
    // Appends text after the element's content.
    void AppendText(std::u16string_view text);
    void AppendText(std::string_view utf8Text);
    // Sets an attribute, replacing its value when it exists.
    void SetAttribute(const char* name, std::string_view utf8Value);

private:
    friend class Document;
    explicit Element(_xmlNode* node) : m_node(node) {}
    _xmlNode* m_node = nullptr;
};

class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // A processing instruction appended at document level: before the document element when
    // made before it (as a style-sheet instruction must be).
    void AppendProcessingInstruction(const char* target, std::string_view utf8Content);
    // The document element, appended at document level; a document has one.
    Element CreateRoot(const char* name);

    // The document in UTF-8: the declaration <?xml version="1.0" encoding="UTF-8"?>, then each
    // node at document level on a line of its own; no indentation is added inside the document
    // element. The bytes reach `write` in pieces; a piece it refuses (false) ends the saving.
    // Returns false when a write was refused.
    using Writer = std::function<bool(std::string_view)>;
    bool Save(const Writer& write) const;
    // The same bytes as one string.
    std::string ToString() const;

private:
    _xmlDoc* m_doc = nullptr;
};

// A relative path as a URI reference, as libxml2 escapes one: "\" becomes "/", and every byte
// of the path's UTF-8 form other than the URI's unreserved characters (letters, digits and
// - _ . ! ~ * ' ( ) ) and "/" is percent-encoded ("OLTS Report.xsl" is "OLTS%20Report.xsl").
// Such a reference holds no blank, quote, "&", "<" or "?", so it can stand in a
// pseudo-attribute of a processing instruction as it is.
std::string RelativeUriReference(std::u16string_view path);

}  // namespace xml
