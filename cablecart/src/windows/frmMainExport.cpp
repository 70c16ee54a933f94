// The main window: the editor of the output type, and the export of one cable.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "app/Automation.h"
#include "app/LocalWait.h"
#include "app/modMain.h"
#include "common/FileQuery.h"
#include "widgets/PathBox.h"
#include "windows/frmMain.h"

namespace {

bool FolderExists(const QString& path) { return qtfiles::IsFolder(path); }

// True when `name` names a file right inside a folder: not empty, not "." or "..", and without
// a separator ("/" or "\", which the editors' paths treat alike) or a NUL.
bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

}  // namespace

void frmMain::CreateEditor() {
    const QString type = modMain::g_oSettings->OutputTypeText().toLower();
    const CSettings& s = *modMain::g_oSettings;
    try {
        ComponentFactory& factory = *modMain::g_oComponents;
        const auto units = [&] {
            com::ComPtr<IUnitUse> use;
            CheckCall(m_oEditor.As(use));
            CheckCall(use->put_LengthUnit(s.DistanceUnit));
            CheckCall(use->put_PowerUnit(s.PowerUnit));
        };
        if (type == QLatin1String("xml")) {
            m_oEditor = factory.Make<IEditor>(CLSID_EditorXml);
            com::ComPtr<IEditorXml> xml;
            CheckCall(m_oEditor.As(xml));
            CheckCall(xml->put_LegalCopyright(automation::ToBstr(modMain::App.LegalCopyright)));
            units();
        } else if (type == QLatin1String("csv")) {
            m_oEditor = factory.Make<IEditor>(CLSID_EditorAscii);
            com::ComPtr<IEditorAscii> ascii;
            CheckCall(m_oEditor.As(ascii));
            CheckCall(ascii->put_Separator(automation::ToBstr(QStringLiteral(","))));
            units();
        } else if (type == QLatin1String("txt")) {
            m_oEditor = factory.Make<IEditor>(CLSID_EditorAscii);
            units();
        } else if (type == QLatin1String("olts")) {
            m_oEditor = factory.Make<IEditor>(CLSID_Editor7740);
        }
    } catch (...) {
        // The editor keeps whatever was stored last.
    }
}

bool frmMain::ExportCableToFile(const QString& fileName, const com::ComPtr<ICable>& cable) {
    m_bConverting = true;
    if (!m_oEditor) {
        m_bConverting = false;
        return false;
    }
    struct Converting {
        bool& flag;
        ~Converting() { flag = false; }
    } converting{m_bConverting};
    // References for the length of the call: a source change meanwhile cannot free them.
    const com::ComPtr<IReader> reader = m_oReader;
    const com::ComPtr<IEditor> editor = m_oEditor;
    automation::PutObject(reader.Get(), u"DataCable", cable.Get());
    automation::PutText(editor.Get(), u"FileName", fileName);

    QString folder;
    if (FolderExists(txtDestFolder->Text())) folder = txtDestFolder->Text();
    else if (FolderExists(modMain::g_oSettings->DestPath())) folder = modMain::g_oSettings->DestPath();
    else throw CartError(E_FAIL, modMain::FormatMessageText(QStringLiteral("The destination folder does not exist.")));
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    // The name comes from a cable or a file: it must name a file in the destination folder.
    if (!IsPlainFileName(fileName) ||
        QFileInfo(folder + fileName).absoluteDir().absolutePath() != QDir(folder).absolutePath())
        throw CartError(E_INVALIDARG, modMain::FormatMessageText(
                                          QStringLiteral("The output file name \"%1%\" does not name a file in the "
                                                         "destination folder."),
                                          {fileName}));
    automation::PutText(editor.Get(), u"Directory", folder);

    CSettings& s = *modMain::g_oSettings;
    // Anything at the name, a link too, is asked about before it is replaced.
    sys::FileKind there = sys::FileKind::None;
    const bool exists = qtfiles::JudgeName(folder + fileName, there) == 0 && there != sys::FileKind::None;
    bool skip = false;
    if (s.DoNotConfirmOverwrite) {
        skip = exists && s.OverwriteCancel;
    } else if (exists) {
        const OverwriteReply reply = modMain::g_oInteraction->ConfirmOverwrite(this, fileName);
        s.DoNotConfirmOverwrite = reply.dontShowAgain;
        if (reply.button == OverwriteReply::Cancel) ProcessCanceled = true;
        skip = reply.button != OverwriteReply::Yes;
        s.OverwriteCancel = skip;
    }
    if (!skip) {
        modMain::DebugTrace(QStringLiteral("ExportCableToFile: Convert Begin"));
        automation::PutObject(reader.Get(), u"Editor", editor.Get());
        localwait::Run([&] { automation::CallMethod(reader.Get(), u"Convert", com::Variant(false)); });
    }
    modMain::g_oInteraction->Pause(300);
    m_bConverting = false;
    QCoreApplication::processEvents();
    return !skip;
}

void frmMain::m_oVuraza640_ConvertionCompleted(LONG) { m_bConverting = false; }
