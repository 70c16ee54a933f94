/*
 * Finds the help file that best fits the interface language and opens it, HTML in the program's
 * own viewer and other formats through the desktop. HelpFileName does the search on first use, in
 * the help path, then the shared folder, then the program's folder, and keeps the name in
 * m_resolved. A hit also moves m_path to the folder that held the file. The language and extension
 * are therefore set before the first request; SetHelpBaseFileName clears the kept name and so
 * allows a new search.
 */
#include "common/CHelpSupport.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cmath>

#include "common/FileQuery.h"
#include "system/locale.h"
#include "system/program.h"
#include "ui/help_viewer.h"

namespace {

bool EndsWithSeparator(const QString& s) { return s.endsWith(QLatin1Char('/')) || s.endsWith(QLatin1Char('\\')); }

// An empty path stays empty, so that m_path + name is then the bare file name and not one at the
// root.
QString WithSeparator(const QString& path) {
    return path.size() >= 3 && !EndsWithSeparator(path) ? path + QLatin1Char('/') : path;
}

QString Join(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return name;
    return EndsWithSeparator(folder) ? folder + name : folder + QLatin1Char('/') + name;
}

QString LocaleName(int lcid, std::uint32_t kind) {
    return QString::fromStdString(sys::LocaleInfo(static_cast<std::uint32_t>(lcid), kind)).toLower();
}

}  // namespace

CHelpSupport::CHelpSupport()
    : CHelpSupport(Folders{QString::fromStdString(sys::InstalledShareFolder()),
                           QString::fromStdString(sys::ProgramFolder())}) {}

CHelpSupport::CHelpSupport(Folders folders) : m_folders(std::move(folders)) {
    SetHelpPath(Join(m_folders.program, QStringLiteral("Help")));
}

CHelpSupport::~CHelpSupport() { CloseAll(); }

void CHelpSupport::SetHelpPath(const QString& path) { m_path = WithSeparator(path); }

void CHelpSupport::SetHelpBaseFileName(const QString& name) {
    m_baseName = name;
    m_resolved.clear();
}

// Tries the most specific name first. With base name "Guide", extension "html", language "fr" and
// country "ca" these are "Guide (fr-ca).html", "Guide (fr).html" and "Guide.html". m_path and
// m_resolved change together, and only on a hit.
bool CHelpSupport::LookIn(const QString& folder) {
    if (folder.isEmpty()) return false;
    const QString language = LocaleName(LanguageID, sys::kLocaleIso639Name);
    const QString country = LocaleName(LanguageID, sys::kLocaleIso3166Name);
    const QString names[] = {
        QStringLiteral("%1 (%2-%3).%4").arg(m_baseName, language, country, HelpFileExtension),
        QStringLiteral("%1 (%2).%3").arg(m_baseName, language, HelpFileExtension),
        QStringLiteral("%1.%2").arg(m_baseName, HelpFileExtension),
    };
    for (const QString& name : names)
        if (qtfiles::IsRegularFile(Join(folder, name))) {
            m_path = WithSeparator(folder);
            m_resolved = name;
            return true;
        }
    return false;
}

QString CHelpSupport::HelpFileName() {
    if (!m_resolved.isEmpty()) return m_resolved;
    // When no folder has the file, the plain name is kept with m_path as it was, so HelpFileExists
    // then answers for that path.
    if (!LookIn(m_path) && !LookIn(m_folders.shared) && !LookIn(m_folders.program))
        m_resolved = m_baseName + QLatin1Char('.') + HelpFileExtension;
    return m_resolved;
}

QString CHelpSupport::HelpFileNameWithPath() {
    // The name comes first because the search behind it may change m_path.
    const QString name = HelpFileName();
    return m_path + name;
}

bool CHelpSupport::HelpFileExists() { return qtfiles::IsRegularFile(HelpFileNameWithPath()); }

void CHelpSupport::ShowHelp(QWidget* /*owner*/, const QVariant& topic) {
    if (!HelpFileExists()) return;
    const QString file = HelpFileNameWithPath();
    const QString extension = HelpFileExtension.toLower();
    if (extension == QLatin1String("html") || extension == QLatin1String("htm")) {
        QString anchor;
        bool numeric = false;
        const double number = topic.isValid() && !topic.isNull() ? topic.toString().trimmed().toDouble(&numeric) : 0.0;
        if (!topic.isValid() || topic.isNull() || topic.toString().isEmpty()) anchor = QStringLiteral("0");
        else if (numeric && std::isfinite(number)) anchor = QString::number(std::llround(number));
        else anchor = topic.toString();
        ui::HelpViewer::Open(file, anchor);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

void CHelpSupport::CloseAll() {
    ui::HelpViewer::CloseAll();
    // Handles events already waiting before returning, so other slots may run inside this call,
    // also when the destructor makes it.
    QCoreApplication::processEvents();
}
