// Helpers of the report and export tests: a report folder holding the report style sheet, an
// EditorXml stand-in that records every call made on it, the Formatworks objects with it in, and
// the outside tools (xsltproc, iconv, pdftotext, pdftoppm).
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "com/com.h"
#include "com/dispatch.h"
#include "com/object.h"
#include "data/ComText.h"
#include "formatworks/formatworks.h"
#include "report/FormatworksObjects.h"
#include "system/files.h"
#include "system/process.h"
#include "testsupport/run_tool.h"

namespace lossdesktest {

// The style sheet as the program ships it.
inline QString ShippedStyleSheet() {
    // The variable is read on each call. When it is unset the directory is empty and the path
    // becomes relative to the working directory.
    return QDir(QString::fromLocal8Bit(qgetenv("OLTS_SOURCE_DIR"))).filePath(QStringLiteral("lossdesk/report/OLTS Report.xsl"));
}
inline QString ReportFixture(const QString& name) {
    return QDir(QString::fromLocal8Bit(qgetenv("OLTS_SOURCE_DIR"))).filePath(QStringLiteral("lossdesk/tests/data/report/") + name);
}

// A failed read is recorded as a non-fatal failure and the test goes on with whatever was read; a
// fatal ASSERT cannot be used in a function that returns a value.
inline std::string ReadBytes(const QString& path) {
    std::string bytes;
    EXPECT_EQ(sys::ReadFile(QFile::encodeName(path).toStdString(), bytes), 0) << path.toStdString();
    return bytes;
}

using testsupport::RunTool;

// The settings' report folder, with the shipped style sheet in it (or without), and its
// "images" folder.
struct ReportFolder {
    // mkpath also creates missing parents, so making "images" first creates the report folder
    // itself, which the copy below needs.
    ReportFolder(const QString& path, bool withStyleSheet = true) : path(path) {
        QDir(path).mkpath(QStringLiteral("images"));
        if (withStyleSheet) {
            // QFile::copy does not overwrite, so this expectation also fails if the folder already
            // holds a style sheet.
            EXPECT_TRUE(QFile::copy(ShippedStyleSheet(), StyleSheet()));
        }
    }
    QString Path() const { return path; }
    QString Images() const { return QDir(Path()).filePath(QStringLiteral("images")); }
    QString StyleSheet() const { return QDir(Path()).filePath(QStringLiteral("OLTS Report.xsl")); }
    // Names only, sorted, so a test can compare the whole list. Hidden files are included to let a
    // leftover temporary file show up; folders such as "images" are left out.
    QStringList Files() const {
        return QDir(Path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString path;
};

// What the EditorXml stand-in was asked, in order: "Name=value" for each property set, and
// "Edit" for each report written.
struct EditorLog {
    std::vector<std::string> calls;
    int edits = 0;
    // Until the first report it is the default id, which equals no running thread's.
    std::thread::id editThread;   // of the last report written
    // Pass the size of calls taken before a step to get what that step added. With five calls
    // logged, Since(3) gives the last two; a start past the end is cut to the size and gives an
    // empty list.
    std::vector<std::string> Since(std::size_t from) const {
        return {calls.begin() + static_cast<std::ptrdiff_t>(std::min(from, calls.size())), calls.end()};
    }
};

// An EditorXml that records its calls and writes a small report (its title and logo only).
class RecordingEditorXml : public com::ObjectRoot,
                           public com::DispatchImpl<IEditor>,
                           public com::DispatchImpl<IEditorXml>,
                           public com::DispatchImpl<IUnitUse>,
                           public com::DispatchImpl<ILanguage> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IEditor>, com::Iface<IEditorXml>, com::Iface<IUnitUse>,
                                         com::Iface<ILanguage>, com::Iface<IDispatch, IEditor>>;
    // The log is shared with the test, so it can still be read after the editor has been released.
    explicit RecordingEditorXml(std::shared_ptr<EditorLog> log) : m_log(std::move(log)) {}

    // IEditor
    HRESULT get_FileName(BSTR* pVal) override { return Out(m_file, pVal); }
    HRESULT put_FileName(BSTR v) override { return Text("FileName", v, &m_file); }
    // Refused and not logged: a caller that uses it gets a failure.
    HRESULT put_EditSection(LONG) override { return E_NOTIMPL; }
    HRESULT put_Directory(BSTR v) override { return Text("Directory", v, &m_directory); }
    // One pass over the input, so the ampersands it adds are not escaped again: "a<b&" becomes
    // "a&lt;b&amp;". Going byte by byte is fine for UTF-8, whose multi-byte sequences contain no
    // ASCII bytes. Quotes stay as they are because the result goes only into element content.
    static std::string Escaped(const std::string& text) {
        std::string out;
        for (char c : text) out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
        return out;
    }
    // The cable is ignored; the report depends only on the properties put before. The call is
    // logged ahead of the write, so an attempt that ends in E_FAIL counts too.
    HRESULT Edit(ICable*) override {
        m_log->calls.push_back("Edit");
        ++m_log->edits;
        m_log->editThread = std::this_thread::get_id();
        const std::string report = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuorvelReport><Reports><ReportDef><PageInfo>"
                                   "<LogoFileName>" + Escaped(m_logo) + "</LogoFileName><ReportTitle>" + Escaped(m_title) +
                                   "</ReportTitle></PageInfo><TestData/></ReportDef></Reports></QuorvelReport>\n";
        // Directory and file name are joined as they are, so the directory must be put with its
        // trailing separator. A nonzero result from the write means failure.
        return sys::WriteFileAtomic(com::Utf16ToUtf8(m_directory + m_file), report, 0644) ? E_FAIL : S_OK;
    }

    // IEditorXml
#define OLTS_FLAG(Name)                                                      \
    HRESULT get_##Name(VARIANT_BOOL* p) override {                           \
        *p = VARIANT_TRUE;                                                   \
        return S_OK;                                                         \
    }                                                                        \
    HRESULT put_##Name(VARIANT_BOOL v) override {                            \
        m_log->calls.push_back(std::string(#Name "=") + (v ? "1" : "0"));    \
        return S_OK;                                                         \
    }
// The member's address goes to Text, which uses it both to store the value and to recognise the
// title and the logo.
#define OLTS_TEXT(Name, member)                                                                \
    HRESULT get_##Name(BSTR* p) override { return Out(member, p); }                            \
    HRESULT put_##Name(BSTR v) override { return Text(#Name, v, &member); }
    // Flags are logged but not kept: each getter answers VARIANT_TRUE whatever was put. A put of
    // VARIANT_TRUE, which is -1, is logged as "1".
    OLTS_FLAG(JobInformation)
    OLTS_FLAG(CableInformation)
    OLTS_FLAG(Thresholds)
    OLTS_FLAG(FiberInformation)
    OLTS_FLAG(OrlResults)
    OLTS_FLAG(BisweepResults)
    OLTS_FLAG(LossResults)
    OLTS_FLAG(PowerResults)
    OLTS_TEXT(ReportName, m_titleText)
    OLTS_TEXT(LogoRelativePathAndFileName, m_logoText)
    OLTS_TEXT(LegalCopyright, m_copyright)
    OLTS_FLAG(SystemInformation)
    OLTS_FLAG(Logo)
    OLTS_TEXT(StyleSheetRelativePathAndFileName, m_styleSheet)
    OLTS_FLAG(FiberComment)
    OLTS_FLAG(Reference)
#undef OLTS_FLAG
#undef OLTS_TEXT

    // IUnitUse, ILanguage
    HRESULT put_PowerUnit(LONG v) override { return Number("PowerUnit", v); }
    HRESULT put_LengthUnit(LONG v) override { return Number("LengthUnit", v); }
    HRESULT put_LanguageId(LONG v) override { return Number("LanguageId", v); }
    HRESULT put_DictionnaryLocation(BSTR v) override { return Text("DictionnaryLocation", v, &m_dictionary); }
    HRESULT put_LanguageStringId(BSTR v) override { return Text("LanguageStringId", v, &m_language); }
    HRESULT get_LanguageStringId(BSTR* p) override { return Out(m_language, p); }

private:
    // The caller owns the returned string and frees it. Passing the length keeps embedded nulls,
    // and an empty text gives an allocated empty string.
    static HRESULT Out(const std::u16string& text, BSTR* p) {
        *p = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return S_OK;
    }
    HRESULT Text(const char* name, BSTR v, std::u16string* member) {
        *member = v ? std::u16string(v, SysStringLen(v)) : std::u16string();
        const std::string utf8 = com::Utf16ToUtf8(*member);
        m_log->calls.push_back(std::string(name) + "=" + utf8);
        // Edit writes a UTF-8 report, so these two values are also kept in that encoding.
        if (member == &m_titleText) m_title = utf8;
        if (member == &m_logoText) m_logo = utf8;
        return S_OK;
    }
    // Only the log keeps the number: putting 2 as PowerUnit adds "PowerUnit=2".
    HRESULT Number(const char* name, LONG v) {
        m_log->calls.push_back(std::string(name) + "=" + std::to_string(v));
        return S_OK;
    }

    std::shared_ptr<EditorLog> m_log;
    std::u16string m_file, m_directory, m_titleText, m_logoText, m_copyright, m_styleSheet, m_dictionary, m_language;
    std::string m_title, m_logo;
};

// The program's Formatworks objects, but for EditorXml, which is the recording stand-in.
class RecordingObjects : public lossdesk::FormatworksObjects {
public:
    // Only the EditorXml class id is replaced; other editors come from the base class.
    com::ComPtr<IEditor> NewEditor(const CLSID& clsid) override {
        if (clsid != CLSID_EditorXml) return FormatworksObjects::NewEditor(clsid);
        com::ComObject<RecordingEditorXml>* object = nullptr;
        EXPECT_EQ(com::ComObject<RecordingEditorXml>::CreateInstance(&object, log), S_OK);
        com::ComPtr<IEditor> editor;
        // QueryInterface stores an already counted reference straight into the empty pointer,
        // which releases it later.
        object->QueryInterface(IEditor::iid, reinterpret_cast<void**>(editor.GetAddressOf()));
        return editor;
    }
    // One log serves all editors made here, so the calls of successive reports follow each other
    // in one list.
    std::shared_ptr<EditorLog> log = std::make_shared<EditorLog>();
};

}  // namespace lossdesktest
