// XSL transformations over libxslt with the safe parsing and the security preferences of
// xml/transform.h.

#include "xml/transform.h"

#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>
#include <libxslt/documents.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include "system/files.h"

namespace xml {
namespace {

// No network, no DTD, no entity expansion; CDATA sections become text as in every style-sheet
// processor's tree.
constexpr int kSafeOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA;
// What a caller (libxslt among them) may ask for and a safe parse never does.
constexpr int kUnsafeOptions = XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID |
                               XML_PARSE_XINCLUDE | XML_PARSE_HUGE;

// The diagnostics of one parse, compilation or transformation, as text.
struct Diagnostics {
    std::string text;
    void Add(std::string_view line) {
        if (text.size() > 4096) return;   // the first lines say what went wrong
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += line;
        text += '\n';
    }
};

// libxslt reports what has no transformation context through one process-wide function;
// ours hands it to the diagnostics of the call running on this thread.
thread_local Diagnostics* t_diagnostics = nullptr;

void AddFormatted(Diagnostics* d, const char* format, va_list args) {
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    if (d) {
        d->text += line;   // libxslt's messages come in pieces that end with their own line feed
        if (d->text.size() > 8192) d->text.resize(8192);
    } else {
        std::fputs(line, stderr);
    }
}

void GenericXsltError(void*, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AddFormatted(t_diagnostics, format, args);
    va_end(args);
}

void TransformErrorText(void* context, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AddFormatted(static_cast<Diagnostics*>(context), format, args);
    va_end(args);
}

void StructuredError(void* context, xmlErrorPtr e) {
    if (!e || e->level < XML_ERR_ERROR) return;
    std::string line;
    if (e->file) {
        line += e->file;
        if (e->line > 0) line += ":" + std::to_string(e->line);
        line += ": ";
    }
    std::string message = e->message ? e->message : "error";
    while (!message.empty() && message.back() == '\n') message.pop_back();
    line += message;
    static_cast<Diagnostics*>(context)->Add(line);
}

// Collects what libxml2 and libxslt report on this thread for as long as it lives, and puts the
// thread's previous libxml2 handler back at its end.
class Capture {
public:
    Capture() : m_previous(xmlStructuredError), m_previousContext(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(&diagnostics, StructuredError);
        m_outer = t_diagnostics;
        t_diagnostics = &diagnostics;
    }
    ~Capture() {
        xmlSetStructuredErrorFunc(m_previousContext, m_previous);
        t_diagnostics = m_outer;
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    [[noreturn]] void Fail(const std::string& what) const {
        std::string message = what;
        if (!diagnostics.text.empty()) {
            std::string details = diagnostics.text;
            while (!details.empty() && details.back() == '\n') details.pop_back();
            message += ":\n" + details;
        }
        throw TransformError(message);
    }

    Diagnostics diagnostics;

private:
    xmlStructuredErrorFunc m_previous;
    void* m_previousContext;
    Diagnostics* m_outer = nullptr;
};

// A local file: a path (which may hold blanks and other characters a URI may not), or a
// "file:" address; anything with another scheme ("http:", "ftp:"...) is not.
bool IsLocal(const char* uri) {
    const char* colon = std::strchr(uri, ':');
    if (!colon || colon - uri < 2 || !std::isalpha(static_cast<unsigned char>(uri[0]))) return true;
    for (const char* c = uri; c < colon; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '+' && *c != '-' && *c != '.') return true;
    return std::string_view(uri, static_cast<std::size_t>(colon - uri)) == "file" ||
           std::string_view(uri, static_cast<std::size_t>(colon - uri)) == "FILE";
}

bool DeclaresExternalEntity(xmlDocPtr doc, std::string& name) {
    for (xmlDtdPtr dtd : {doc->intSubset, doc->extSubset}) {
        if (!dtd) continue;
        for (xmlNodePtr n = dtd->children; n; n = n->next) {
            if (n->type != XML_ENTITY_DECL) continue;
            const auto* entity = reinterpret_cast<xmlEntityPtr>(n);
            if (entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY ||
                entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY ||
                entity->etype == XML_EXTERNAL_PARAMETER_ENTITY) {
                name = entity->name ? reinterpret_cast<const char*>(entity->name) : "";
                return true;
            }
        }
    }
    return false;
}

enum class Refusal { None, NotLocal, TooLarge, NotRegularFile, ExternalEntity };

// The file name a local address names, as libxml2's own file loader takes it: a "file:" prefix
// ("file://localhost/", "file:///" or "file:/", in any letter case) dropped, the rest a path.
std::string LocalPath(const char* uri) {
    const std::string_view text(uri);
    auto startsWith = [&](std::string_view prefix) {
        if (text.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
        return true;
    };
    if (startsWith("file://localhost/")) return std::string(text.substr(16));
    if (startsWith("file:///")) return std::string(text.substr(7));
    if (startsWith("file:/")) return std::string(text.substr(5));
    return std::string(text);
}

// Reads the local file `uri` names through the platform's reader: only a regular file of at most
// kMaxFileBytes, found without following another user's link in a shared folder, and nothing
// opened that could wait (a FIFO) or act (a device). A name as a base URI gives it (blanks and
// other characters escaped, as libxml2 writes a document's address) is tried unescaped when it
// is not found as it is. 0 or an errno value (sys::kNotRegularFile for a FIFO, device or socket).
int ReadLocalFile(const char* uri, std::string& bytes) {
    const std::string path = LocalPath(uri);
    int err = sys::ReadFile(path, bytes, kMaxFileBytes);
    if (err == ENOENT) {
        if (char* unescaped = xmlURIUnescapeString(path.c_str(), 0, nullptr)) {
            if (path != unescaped) err = sys::ReadFile(unescaped, bytes, kMaxFileBytes);
            xmlFree(unescaped);
        }
    }
    return err;
}

// Parses a local file safely, sharing `dict` when given (libxslt wants the documents of a
// style sheet in its own dictionary). The file's bytes are read first (see ReadLocalFile) and
// parsed from memory under the file's own address, so that relative names in it (xsl:import,
// xsl:include, document()) resolve against its folder. Null, with the reason in the
// diagnostics, when the file cannot be read or is not well-formed, and when it is refused
// (`refusal` says why): not local, too large, not a regular file, or declaring an external
// entity.
xmlDocPtr ParseSafely(const char* uri, xmlDictPtr dict, int options, Refusal* refusal = nullptr) {
    auto refuse = [&](Refusal why, const std::string& text) {
        if (refusal) *refusal = why;
        if (t_diagnostics) t_diagnostics->Add(std::string(uri) + ": " + text);
    };
    if (!IsLocal(uri)) {
        refuse(Refusal::NotLocal, "only local files are read");
        return nullptr;
    }
    std::string bytes;
    if (const int err = ReadLocalFile(uri, bytes)) {
        if (err == EFBIG) {
            refuse(Refusal::TooLarge, "the file is too large to be read");
        } else if (err == sys::kNotRegularFile) {
            refuse(Refusal::NotRegularFile, "the file cannot be read: " + sys::FileErrorText(err));
        } else if (t_diagnostics) {
            t_diagnostics->Add(std::string(uri) + ": the file cannot be read: " + sys::FileErrorText(err));
        }
        return nullptr;
    }
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        refuse(Refusal::TooLarge, "the file is too large to be read");
        return nullptr;
    }
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser) return nullptr;
    if (dict) {
        xmlDictFree(parser->dict);
        parser->dict = dict;
        xmlDictReference(dict);
    }
    xmlCtxtUseOptions(parser, (options | kSafeOptions) & ~kUnsafeOptions);
    xmlDocPtr doc = nullptr;
    xmlParserInputBufferPtr buffer =
        xmlParserInputBufferCreateMem(bytes.data(), static_cast<int>(bytes.size()), XML_CHAR_ENCODING_NONE);
    xmlParserInputPtr input = buffer ? xmlNewIOInputStream(parser, buffer, XML_CHAR_ENCODING_NONE) : nullptr;
    if (!input) {
        if (buffer) xmlFreeParserInputBuffer(buffer);
        xmlFreeParserCtxt(parser);
        throw std::bad_alloc();
    }
    // The address the file was named by, as libxml2's file loader gives it: the document's URL,
    // what its relative names resolve against and what its errors name.
    input->filename = reinterpret_cast<char*>(xmlCanonicPath(reinterpret_cast<const xmlChar*>(uri)));
    inputPush(parser, input);
    if (!parser->directory) parser->directory = xmlParserGetDirectory(uri);
    xmlParseDocument(parser);
    if (parser->wellFormed) {
        doc = parser->myDoc;
    } else {
        xmlFreeDoc(parser->myDoc);
    }
    parser->myDoc = nullptr;
    xmlFreeParserCtxt(parser);

    std::string entity;
    if (doc && DeclaresExternalEntity(doc, entity)) {
        refuse(Refusal::ExternalEntity, "the external entity \"" + entity + "\" is refused");
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    return doc;
}

// libxslt's loader for xsl:import, xsl:include and document(), in place of its default one,
// which would load DTDs, expand entities and fetch remote addresses.
// A document that document() may not read fails the transformation, where libxslt would only
// give an empty node-set for one it cannot read.
xmlDocPtr SafeLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* context, xsltLoadType type) {
    const char* path = reinterpret_cast<const char*>(uri);
    Refusal refusal = Refusal::None;
    xmlDocPtr doc = ParseSafely(path, dict, options, &refusal);
    if (!doc && refusal != Refusal::None && type == XSLT_LOAD_DOCUMENT && context)
        xsltTransformError(static_cast<xsltTransformContextPtr>(context), nullptr, nullptr, "%s: refused\n", path);
    return doc;
}

void InitialiseLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xsltInit();
        exsltRegisterAll();
        xsltSetLoaderFunc(SafeLoader);
        xsltSetGenericErrorFunc(nullptr, GenericXsltError);
    });
}

// Write, folder creation and the network are refused; local reads are allowed.
xsltSecurityPrefsPtr NewPrefs() {
    xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
    if (!prefs) throw std::bad_alloc();
    for (xsltSecurityOption option : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                      XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(prefs, option, xsltSecurityForbid);
    return prefs;
}

struct WriterState {
    const StyleSheet::Writer* write;
    bool refused = false;
};

int WriteOut(void* context, const char* bytes, int length) {
    auto* state = static_cast<WriterState*>(context);
    if (state->refused || !(*state->write)(std::string_view(bytes, static_cast<std::size_t>(length)))) {
        state->refused = true;
        return -1;
    }
    return length;
}

}  // namespace

struct StyleSheet::Compiled {
    xsltStylesheetPtr style = nullptr;
    std::string path;
    ~Compiled() {
        if (style) xsltFreeStylesheet(style);
    }
};

StyleSheet::StyleSheet(const std::string& path, const char* outputEncoding) : m_compiled(new Compiled) {
    InitialiseLibraries();
    m_compiled->path = path;
    // libxslt's compiler reports through its process-wide function, so compilations take turns.
    static std::mutex compiling;
    std::lock_guard<std::mutex> lock(compiling);
    Capture capture;
    xmlDocPtr doc = ParseSafely(path.c_str(), nullptr, 0);
    if (!doc) capture.Fail("The style sheet " + path + " cannot be read");
    m_compiled->style = xsltParseStylesheetDoc(doc);   // takes the document, also on failure
    if (!m_compiled->style || m_compiled->style->errors > 0) {
        if (!m_compiled->style) xmlFreeDoc(doc);
        capture.Fail("The style sheet " + path + " is not valid");
    }
    if (outputEncoding) {
        xmlFree(m_compiled->style->encoding);
        m_compiled->style->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>(outputEncoding));
        if (!m_compiled->style->encoding) throw std::bad_alloc();
    }
}

StyleSheet::~StyleSheet() = default;

void StyleSheet::Apply(const std::string& xmlPath, const Writer& write) const {
    Capture capture;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(ParseSafely(xmlPath.c_str(), nullptr, 0), &xmlFreeDoc);
    if (!doc) capture.Fail("The document " + xmlPath + " cannot be read");

    xsltStylesheetPtr style = m_compiled->style;
    std::unique_ptr<xsltSecurityPrefs, decltype(&xsltFreeSecurityPrefs)> prefs(NewPrefs(), &xsltFreeSecurityPrefs);
    std::unique_ptr<xsltTransformContext, decltype(&xsltFreeTransformContext)> context(
        xsltNewTransformContext(style, doc.get()), &xsltFreeTransformContext);
    if (!context) throw std::bad_alloc();
    xsltSetCtxtSecurityPrefs(prefs.get(), context.get());
    xsltSetTransformErrorFunc(context.get(), &capture.diagnostics, TransformErrorText);
    xsltSetCtxtParseOptions(context.get(), kSafeOptions);

    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> result(
        xsltApplyStylesheetUser(style, doc.get(), nullptr, nullptr, nullptr, context.get()), &xmlFreeDoc);
    if (!result || context->state != XSLT_STATE_OK)
        capture.Fail("The transformation of " + xmlPath + " with " + m_compiled->path + " failed");

    const xmlChar* encoding = nullptr;
    XSLT_GET_IMPORT_PTR(encoding, style, encoding)
    xmlCharEncodingHandlerPtr encoder = nullptr;
    if (encoding) {
        encoder = xmlFindCharEncodingHandler(reinterpret_cast<const char*>(encoding));
        if (!encoder) capture.Fail("The output encoding " + std::string(reinterpret_cast<const char*>(encoding)) +
                                   " of " + m_compiled->path + " is not known");
        if (xmlStrcasecmp(reinterpret_cast<const xmlChar*>(encoder->name), BAD_CAST "UTF-8") == 0) encoder = nullptr;
    }
    WriterState state{&write};
    xmlOutputBufferPtr out = xmlOutputBufferCreateIO(WriteOut, nullptr, &state, encoder);
    if (!out) throw std::bad_alloc();
    const int saved = xsltSaveResultTo(out, result.get(), style);
    const int closed = xmlOutputBufferClose(out);
    if (saved < 0 || closed < 0 || state.refused)
        capture.Fail("The result of " + xmlPath + " could not be written");
}

std::string StyleSheet::Apply(const std::string& xmlPath) const {
    std::string bytes;
    Apply(xmlPath, [&](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
    return bytes;
}

}  // namespace xml
