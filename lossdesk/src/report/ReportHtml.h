// The HTML report: the XML report transformed with the report style sheet ("OLTS Report.xsl",
// in the report folder) through platform/xml, which refuses whatever the files may ask for
// beyond the transformation itself. The HTML is UTF-16 (little-endian, with its byte-order
// mark) and says so, whatever the style sheet declares.
#pragma once

#include <QString>
#include <QUrl>

#include <memory>

class QPrinter;
class QTextDocument;

namespace lossdesk {

inline const QString kReportStyleSheet = QStringLiteral("OLTS Report.xsl");

// Writes the HTML of the XML report `xmlPath` to `htmlPath`, replacing a file there as a
// program opening it for writing would (a read-only file is refused) and atomically: a failure
// leaves the previous file as it was. A Failure naming the file (and line) when the style
// sheet or the report cannot be read or the file cannot be written.
void WriteHtmlReport(const QString& styleSheet, const QString& xmlPath, const QString& htmlPath);
// The same HTML as text, for showing and printing.
QString HtmlReportText(const QString& styleSheet, const QString& xmlPath);

// The HTML report as a document to show and print, created in (and owned by) the calling
// thread; relative references ("images/...") resolve against `base`, the report folder.
std::unique_ptr<QTextDocument> NewReportDocument(const QString& html, const QUrl& base);
// Prints the HTML report on `printer` from a document of its own, so any thread may call it
// while the printer is not used elsewhere. A Failure when the printer cannot be written to
// (an unwritable PDF file, a printer gone).
void PrintHtmlReport(const QString& html, const QUrl& base, QPrinter& printer);

}  // namespace lossdesk
