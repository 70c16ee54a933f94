// Fuzz target of the XSL transformation: the input is a document transformed by a fixed style
// sheet (first byte even) or a style sheet applied to a fixed document (first byte odd). Either
// way it must end in a result or a TransformError, never in a crash, a leak or a file written.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "xml/transform.h"

namespace {

constexpr const char* kSheet = R"X(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-16"/>
<xsl:template match="/"><html><body><xsl:for-each select="//*">
<p><xsl:value-of select="local-name()"/>=<xsl:value-of select="."/>
<xsl:for-each select="@*"><xsl:value-of select="."/></xsl:for-each></p></xsl:for-each></body></html></xsl:template>
</xsl:stylesheet>
)X";
constexpr const char* kDocument = "<?xml version=\"1.0\"?>\n<Report><Row Valid=\"TRUE\">1.00</Row></Report>\n";

// A folder of the process's own, removed with what it holds when the process ends.
struct Folder {
    Folder() {
        char pattern[] = "/tmp/xml-transform-fuzz-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        path = pattern;
    }
    ~Folder() {
        std::remove((path + "/input").c_str());
        std::remove((path + "/fixed").c_str());
        ::rmdir(path.c_str());
    }
    std::string path;
};

void Put(const std::string& path, const char* bytes, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const Folder owned;
    const std::string& folder = owned.path;
    const std::string input = folder + "/input", fixed = folder + "/fixed";
    const bool asSheet = data[0] & 1;
    Put(input, reinterpret_cast<const char*>(data + 1), size - 1);
    Put(fixed, asSheet ? kDocument : kSheet, std::char_traits<char>::length(asSheet ? kDocument : kSheet));
    try {
        const xml::StyleSheet sheet(asSheet ? input : fixed, "UTF-16");
        (void)sheet.Apply(asSheet ? fixed : input);
    } catch (const xml::TransformError&) {
    }
    return 0;
}
