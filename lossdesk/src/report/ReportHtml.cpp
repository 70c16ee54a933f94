#include "report/ReportHtml.h"

#include <QFile>
#include <QIODevice>
#include <QPaintEngine>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextDocument>

#include <cerrno>
#include <string>
#include <string_view>

#include "AppError.h"
#include "com/types.h"
#include "data/ReservedFile.h"
#include "system/files.h"
#include "ui/document_resources.h"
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

// The report's document: the files it shows are read through the platform's reader, never by
// Qt's own loader, which opens any name it is given (a FIFO there would hold printing for
// good). Printing lays out a copy of the document whose parent this one is; the copy asks its
// parent for what it loads, so it reads the same way.
class ReportDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        const QUrl base = baseUrl().isEmpty() ? QUrl(metaInformation(QTextDocument::DocumentUrl)) : baseUrl();
        if (auto loaded = m_resources.Load(type, name, base)) return *loaded;
        return QTextDocument::loadResource(type, name);   // the program's own resources, data: addresses
    }

private:
    ui::DocumentResources m_resources{kMaxLogoBytes};
};

// The bytes a PDF writer writes, handed to an atomic file writer as they come.
class AtomicWriterDevice : public QIODevice {
public:
    explicit AtomicWriterDevice(sys::AtomicFileWriter& out) : m_out(out) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        m_out.Write(std::string_view(data, static_cast<std::size_t>(size)));
        return m_out.Error() ? -1 : size;
    }

private:
    sys::AtomicFileWriter& m_out;
};

}  // namespace

int ReadLogoFile(const QString& path, QByteArray& bytes) {
    return ui::ReadDocumentFile(path, bytes, kMaxLogoBytes);
}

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
    auto document = std::make_unique<ReportDocument>();
    document->setBaseUrl(base);
    document->setMetaInformation(QTextDocument::DocumentUrl, base.toString());   // what images resolve against
    document->setHtml(html);
    return document;
}

void PrintHtmlReportToPdf(const QString& html, const QUrl& base, const QPrinter& printer, const QString& file) {
    sys::AtomicFileWriter out;
    sys::AtomicWriteOptions options;
    options.mode = 0666;               // less the umask, as a new file of any program
    options.asOpenForWriting = true;   // a read-only target is refused, a replaced one keeps its mode
    if (const int error = out.Open(QFile::encodeName(file).toStdString(), options)) throw FileFailure(error, file);
    {
        AtomicWriterDevice device(out);
        QPdfWriter pdf(&device);
        pdf.setPdfVersion(static_cast<QPagedPaintDevice::PdfVersion>(printer.pdfVersion()));
        pdf.setResolution(printer.resolution());
        pdf.setPageLayout(printer.pageLayout());
        pdf.setPageRanges(printer.pageRanges());
        pdf.setTitle(printer.docName());
        pdf.setCreator(printer.creator());
        NewReportDocument(html, base)->print(&pdf);   // the PDF is complete once its painter ends
    }
    if (out.Size() == 0) throw FileFailure(EIO, file);   // nothing painted: the previous file stays
    if (const int error = out.Commit()) throw FileFailure(error, file);
}

void PrintHtmlReport(const QString& html, const QUrl& base, QPrinter& printer) {
    // A printer with an output file, unless it is showing a preview's pages (it keeps the file
    // the preview's own Print chose).
    const QString file = printer.outputFileName();
    if (!file.isEmpty() && printer.paintEngine()->type() != QPaintEngine::Picture)
        return PrintHtmlReportToPdf(html, base, printer, file);
    NewReportDocument(html, base)->print(&printer);
    if (printer.printerState() == QPrinter::Error)
        throw AppError(static_cast<std::int32_t>(E_FAIL),
                       QStringLiteral("The report could not be printed to ") +
                           printer.printerName() +
                           QStringLiteral("."),
                       QStringLiteral("OLTS Report"));
}

}  // namespace lossdesk
