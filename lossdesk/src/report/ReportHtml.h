// The HTML report: the XML report transformed with the report style sheet ("OLTS Report.xsl",
// in the report folder) through platform/xml, which refuses whatever the files may ask for
// beyond the transformation itself. The HTML is UTF-16 (little-endian, with its byte-order
// mark) and says so, whatever the style sheet declares.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <memory>

class QPrinter;
class QTextDocument;

namespace lossdesk {

inline const QString kReportStyleSheet = QStringLiteral("OLTS Report.xsl");
// A logo (or any picture of the report) larger than this is no picture for a report.
inline constexpr std::size_t kMaxLogoBytes = std::size_t(64) << 20;

// Reads a logo's bytes through sys::ReadFile: only a regular file of at most kMaxLogoBytes, found
// without following another user's link in a shared folder; a FIFO, a device or a socket is
// refused (sys::kNotRegularFile) without being opened, so nothing waits. 0 or an errno value.
int ReadLogoFile(const QString& path, QByteArray& bytes);

// Writes the HTML of the XML report `xmlPath` to `htmlPath`, replacing a file there as a
// program opening it for writing would (a read-only file is refused) and atomically: a failure
// leaves the previous file as it was. A Failure naming the file (and line) when the style
// sheet or the report cannot be read or the file cannot be written.
void WriteHtmlReport(const QString& styleSheet, const QString& xmlPath, const QString& htmlPath);
// The same HTML as text, for showing and printing.
QString HtmlReportText(const QString& styleSheet, const QString& xmlPath);

// The HTML report as a document to show and print, created in (and owned by) the calling
// thread; relative references ("images/...") resolve against `base`, the report folder. The
// files it shows (its pictures) are read as ReadLogoFile reads them; one that cannot be read
// shows as Qt's picture of a missing image, and no address other than a local file (or the
// program's own resources) is read.
std::unique_ptr<QTextDocument> NewReportDocument(const QString& html, const QUrl& base);
// Prints the HTML report on `printer` from a document of its own, so any thread may call it
// while the printer is not used elsewhere. A printer with an output file never opens it: the
// report goes there as PrintHtmlReportToPdf writes it. A Failure when the printer cannot be
// written to (a printer gone).
void PrintHtmlReport(const QString& html, const QUrl& base, QPrinter& printer);
// Prints the HTML report as a PDF `file`, painted with the printer's page layout, resolution,
// page ranges, title and creator into a sys::AtomicFileWriter, as an export is written (only a
// regular file is replaced, never another user's in a shared folder, a link leads to the file
// replaced), and put in place whole: a failure leaves the previous file as it was. A Failure
// naming the file when it cannot be written (FileFailure).
void PrintHtmlReportToPdf(const QString& html, const QUrl& base, const QPrinter& printer, const QString& file);

}  // namespace lossdesk
