// CConverter: writes a cable to a file in the format its extension asks for (TXT tab-separated
// text, CSV, XML report, HTML or HTM report), and copies it to the clipboard as text. Every
// conversion goes through Formatworks: a Reader7740 is handed the cable and an editor of the
// format and converts on the caller's thread. The HTML report is the XML report transformed with
// the report style sheet. A failure reaches the caller; an unknown extension and a missing style
// sheet are told to the user and write nothing; a file that cannot be written is named with the
// cause (WriteFailure).
#pragma once

#include <QString>

#include "data/ResultsShell.h"

struct ICable;

namespace lossdesk {

class FormatworksObjects;
class SetupShell;

class CConverter : public ResultsExporter {
public:
    CConverter(SetupShell& shell, FormatworksObjects& objects);

    void ExportToFile(ICable* cable, const QString& fileName) override;
    void ExportToHtmlFile(ICable* cable, const QString& fileNameOut);
    void CopyToClipboard(ICable* cable) override;

private:
    void ExportToTextFile(ICable* cable, const QString& fileName, bool csv);
    void ExportToXmlFile(ICable* cable, const QString& fileName);

    SetupShell& m_shell;
    FormatworksObjects& m_objects;
};

}  // namespace lossdesk
