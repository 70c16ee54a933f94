// Helpers of the XML report tests: an EditorXml made as a client makes it, a report written to
// a folder and read back, the outside XML tools, and XPath over a report parsed by libxml2.
#pragma once

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "com/ptr.h"
#include "formatworks/formatworks.h"
#include "fw_support.h"
#include "system/files.h"
#include "system/process.h"
#include "testsupport/run_tool.h"

namespace xmltest {

struct Editor {
    com::ComPtr<IEditor> editor;
    com::ComPtr<IEditorXml> xml;
    com::ComPtr<IUnitUse> units;
    com::ComPtr<ILanguage> language;
};

// An EditorXml that writes `fileName` into `folder`.
inline Editor NewEditor(const std::string& folder, const char* fileName = "report.xml") {
    Editor e;
    e.editor = fwtest::Create<IEditor>(CLSID_EditorXml);
    if (!e.editor) return e;
    e.xml = fwtest::As<IEditorXml>(e.editor);
    e.units = fwtest::As<IUnitUse>(e.editor);
    e.language = fwtest::As<ILanguage>(e.editor);
    EXPECT_EQ(e.editor->put_Directory(com::Bstr::FromUtf8(folder + "/")), S_OK);
    EXPECT_EQ(e.editor->put_FileName(com::Bstr::FromUtf8(fileName)), S_OK);
    return e;
}

inline std::string ReadFile(const std::string& path) {
    std::string bytes;
    EXPECT_EQ(sys::ReadFile(path, bytes), 0) << path;
    return bytes;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    ASSERT_EQ(sys::WriteFileAtomic(path, bytes, 0644), 0) << path;
}

using testsupport::RunTool;

// A report parsed by libxml2; texts of the nodes an XPath expression selects.
class Parsed {
public:
    explicit Parsed(const std::string& bytes)
        : m_doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "report.xml", nullptr, XML_PARSE_NONET),
                &xmlFreeDoc) {
        EXPECT_TRUE(m_doc) << "the report is not well-formed";
    }

    // The string value of each node selected (elements, attributes), in document order; the
    // names of the nodes instead with `names`.
    std::vector<std::string> Select(const std::string& xpath, bool names = false) const {
        std::vector<std::string> out;
        if (!m_doc) return out;
        std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(m_doc.get()),
                                                                                 &xmlXPathFreeContext);
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context.get()),
            &xmlXPathFreeObject);
        EXPECT_TRUE(result) << xpath;
        if (!result || !result->nodesetval) return out;
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNode* node = result->nodesetval->nodeTab[i];
            if (names) {
                out.emplace_back(reinterpret_cast<const char*>(node->name));
                continue;
            }
            xmlChar* text = xmlNodeGetContent(node);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            xmlFree(text);
        }
        return out;
    }
    std::vector<std::string> Names(const std::string& xpath) const { return Select(xpath, true); }

private:
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> m_doc;
};

using Strings = std::vector<std::string>;

}  // namespace xmltest
