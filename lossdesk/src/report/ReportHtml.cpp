#include "report/ReportHtml.h"

#include <QFile>
#include <QPrinter>
#include <QTextDocument>

#include "AppError.h"
#include "com/types.h"
#include "data/ReservedFile.h"
#include "system/files.h"
#include "xml/transform.h"

namespace lossdesk {
namespace {

constexpr const char* kEncoding = "UTF-16";   // libxml2's UTF-16: byte-order mark FF FE, little-endian

template <class F>
auto Transforming(F&& work) {
    try {
        return work();
    } catch (const xml::TransformError& e) {
        throw AppError(static_cast<std::int32_t>(E_FAIL), QString::fromUtf8(e.what()), QStringLiteral("OLTS Report"));
    }
}

}  // namespace

void WriteHtmlReport(const QString& styleSheet, const QString& xmlPath, const QString& htmlPath) {
    Transforming([&] {
        const xml::StyleSheet sheet(QFile::encodeName(styleSheet).toStdString(), kEncoding);
        sys::AtomicFileWriter out;
        sys::AtomicWriteOptions options;
        options.asOpenForWriting = true;
        if (const int error = out.Open(QFile::encodeName(htmlPath).toStdString(), options))
            throw FileFailure(error, htmlPath);
        sheet.Apply(QFile::encodeName(xmlPath).toStdString(), [&](std::string_view bytes) {
            out.Write(bytes);
            return true;
        });
        if (const int error = out.Commit()) throw FileFailure(error, htmlPath);
    });
}

QString HtmlReportText(const QString& styleSheet, const QString& xmlPath) {
    return Transforming([&] {
        const xml::StyleSheet sheet(QFile::encodeName(styleSheet).toStdString(), kEncoding);
        const std::string bytes = sheet.Apply(QFile::encodeName(xmlPath).toStdString());
        // After the byte-order mark, UTF-16 little-endian code units.
        const std::size_t units = bytes.size() >= 2 ? (bytes.size() - 2) / 2 : 0;
        QString text(static_cast<qsizetype>(units), Qt::Uninitialized);
        for (std::size_t i = 0; i < units; ++i)
            text[static_cast<qsizetype>(i)] = QChar(static_cast<char16_t>(
                static_cast<unsigned char>(bytes[2 + 2 * i]) | (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8)));
        return text;
    });
}

std::unique_ptr<QTextDocument> NewReportDocument(const QString& html, const QUrl& base) {
    auto document = std::make_unique<QTextDocument>();
    document->setBaseUrl(base);
    document->setMetaInformation(QTextDocument::DocumentUrl, base.toString());   // what images resolve against
    document->setHtml(html);
    return document;
}

void PrintHtmlReport(const QString& html, const QUrl& base, QPrinter& printer) {
    NewReportDocument(html, base)->print(&printer);
    if (printer.printerState() == QPrinter::Error)
        throw AppError(static_cast<std::int32_t>(E_FAIL),
                       QStringLiteral("The report could not be printed to ") +
                           (printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName()) +
                           QStringLiteral("."),
                       QStringLiteral("OLTS Report"));
}

}  // namespace lossdesk
