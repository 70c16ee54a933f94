// XSL transformations of files over libxslt, safe whatever the files ask for.
//
//   xml::StyleSheet sheet("/path/OLTS Report.xsl", "UTF-16");
//   sys::AtomicFileWriter out; out.Open(htmlPath);
//   sheet.Apply("/path/report.xml", [&](std::string_view bytes) { out.Write(bytes); return true; });
//   out.Commit();
//
// Every document (the style sheet, the documents it imports or includes, the document
// transformed and any document() it reads) is parsed without network access, without loading
// a DTD and without expanding entities; a document that declares an external entity is refused.
// Only local files are read: a "http:", "ftp:" or other non-file address is refused before any
// connection is tried. A transformation may not write files, create folders or reach the
// network (exsl:document, xsl:document, saxon:output and the like are refused). The EXSLT
// functions are at hand, as in xsltproc.
//
// Every failure is a TransformError whose text names the file and line where the parser or the
// processor stopped; an error reported while transforming (a refused write or read among them)
// fails the whole transformation, and nothing of its output reaches the writer.
//
// Every file is read through sys::ReadFile before it is parsed: only a regular file is read (a
// FIFO, a device or a socket under any of these names is refused in words, never opened, so
// nothing waits on it), another user's symbolic link in a shared folder is not followed, and a
// file larger than kMaxFileBytes is refused before it is read.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace xml {

class TransformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxFileBytes = std::size_t(1) << 30;

class StyleSheet {
public:
    // Reads and compiles the style sheet at `path`. With `outputEncoding` (an encoding name
    // libxml2 knows, such as "UTF-16" or "UTF-8") every result is written in it, and an HTML
    // result declares it in its meta tag, whatever the style sheet's xsl:output says; without
    // it the style sheet's own choice holds (UTF-8 when it names none).
    explicit StyleSheet(const std::string& path, const char* outputEncoding = nullptr);
    ~StyleSheet();
    StyleSheet(const StyleSheet&) = delete;
    StyleSheet& operator=(const StyleSheet&) = delete;

    // Transforms the XML file at `xmlPath` and hands the serialised result, encoded, to `write`
    // in pieces ("UTF-16" gives the byte-order mark FF FE and little-endian text). The whole
    // result is made before the first piece is handed on. A piece `write` refuses (false)
    // ends the writing with a TransformError.
    using Writer = std::function<bool(std::string_view)>;
    void Apply(const std::string& xmlPath, const Writer& write) const;
    // The same bytes as one string.
    std::string Apply(const std::string& xmlPath) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> m_compiled;
};

}  // namespace xml
