// The HTML report: the XML report transformed with the report style sheet ("OLTS Report.xsl",
// in the report folder) through platform/xml, which refuses whatever the files may ask for
// beyond the transformation itself. The HTML is UTF-16 (little-endian, with its byte-order
// mark) and says so, whatever the style sheet declares.
#pragma once

#include <QString>

namespace lossdesk {

inline const QString kReportStyleSheet = QStringLiteral("OLTS Report.xsl");

// Writes the HTML of the XML report `xmlPath` to `htmlPath`, replacing a file there as a
// program opening it for writing would (a read-only file is refused) and atomically: a failure
// leaves the previous file as it was. A Failure naming the file (and line) when the style
// sheet or the report cannot be read or the file cannot be written.
void WriteHtmlReport(const QString& styleSheet, const QString& xmlPath, const QString& htmlPath);
// The same HTML as text, for showing and printing.
QString HtmlReportText(const QString& styleSheet, const QString& xmlPath);

}  // namespace lossdesk
