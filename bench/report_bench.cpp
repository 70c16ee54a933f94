// The HTML report of a cable of N Bisweep fibre tests (4 wavelengths x 2 directions each, with
// its threshold set), from the XML report EditorXml writes, side by side in one run:
//   - OurHtml: what Lossdesk does when it saves or exports HTML: lossdesk::WriteHtmlReport parses
//     the style sheet and the report, transforms, and writes UTF-16 atomically, in process;
//   - Xsltproc: xsltproc -o on the same two files, a process started for each run;
//   - PrintPdf: the report printed as the report dialog's worker prints it: the HTML made text,
//     loaded into a QTextDocument and printed to a PDF file by QPrinter; `pages` are those of the
//     printed layout.
// The two HTML files are checked to be the same bytes before anything is timed. Peak memory is
// each program's largest resident set (ru_maxrss), ours measured with the same code in a
// program of its own (report-html), so both counts hold the same things.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench_cable.h"
#include "formatworks/formatworks.h"
#include "report/ReportHtml.h"
#include "system/files.h"
#include "system/process.h"

using com::Bstr;
using com::ComPtr;

namespace {

benchcable::Environment& Env() {
    static benchcable::Environment e("report-bench");
    return e;
}

struct Report {
    std::string xml, sheet;
};

// The XML report of N fibres, written once by the real EditorXml beside a copy of the style sheet.
const Report& ReportOf(int fibres) {
    static std::map<int, Report> reports;
    auto found = reports.find(fibres);
    if (found != reports.end()) return found->second;
    const std::string folder = Env().folder + "/" + std::to_string(fibres);
    std::filesystem::create_directories(folder);
    Report r{folder + "/report.xml", folder + "/OLTS Report.xsl"};
    std::filesystem::copy_file(STYLE_SHEET_PATH, r.sheet, std::filesystem::copy_options::overwrite_existing);
    const ComPtr<ICable> cable = benchcable::BuildCable(fibres);
    ComPtr<IEditor> editor;
    ComPtr<IReader> reader;
    if (FAILED(com::CreateInstance(CLSID_EditorXml, &editor)) || FAILED(com::CreateInstance(CLSID_Reader7740, &reader)))
        std::abort();
    ComPtr<IEditorXml> xml;
    ComPtr<IUnitUse> units;
    editor.As(xml);
    editor.As(units);
    editor->put_Directory(Bstr::FromUtf8(folder + "/"));
    editor->put_FileName(Bstr(u"report.xml"));
    xml->put_StyleSheetRelativePathAndFileName(Bstr(u"OLTS Report.xsl"));
    xml->put_ReportName(Bstr(u"Bisweep Report"));
    units->put_LengthUnit(1003);
    units->put_PowerUnit(140000);
    reader->put_DataCable(cable.Get());
    reader->put_Editor(editor.Get());
    if (FAILED(reader->Convert(FALSE))) std::abort();
    return reports.emplace(fibres, r).first->second;
}

// Runs a program (through maxrss, which measures it) and gives its largest resident set in
// MiB; -1 when it failed.
double RunMeasured(const std::string& program, std::vector<std::string> args) {
    const std::string result = Env().folder + "/maxrss.txt";
    args.insert(args.begin(), {result, program});
    int error = 0, code = -1;
    const pid_t pid = sys::StartProcess(MAXRSS_TOOL, args, error);
    if (pid < 0 || !sys::WaitProcess(pid, 600000, code) || code != 0) return -1;
    std::string text;
    sys::ReadFile(result, text);
    return std::atof(text.c_str()) / 1024.0;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The time of one fibre (seconds, shown with its SI prefix).
void PerFibre(benchmark::State& state, int fibres) {
    state.counters["time_per_fibre"] =
        benchmark::Counter(fibres, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void CheckSameBytes(int fibres) {
    static std::map<int, bool> checked;
    if (checked[fibres]) return;
    const Report& r = ReportOf(fibres);
    const std::string ours = r.xml + ".ours.html", theirs = r.xml + ".theirs.html";
    lossdesk::WriteHtmlReport(Q(r.sheet), Q(r.xml), Q(ours));
    if (RunMeasured(XSLTPROC_PATH, {"--nonet", "-o", theirs, r.sheet, r.xml}) < 0) std::abort();
    std::string a, b;
    sys::ReadFile(ours, a, std::size_t(4) << 30);
    sys::ReadFile(theirs, b, std::size_t(4) << 30);
    if (a != b || a.size() < 2) {
        std::fprintf(stderr, "the HTML files differ\n");
        std::abort();
    }
    checked[fibres] = true;
}

void BM_OurHtml(benchmark::State& state) {
    const int fibres = static_cast<int>(state.range(0));
    const Report& r = ReportOf(fibres);
    CheckSameBytes(fibres);
    const QString out = Q(r.xml + ".ours.html");
    for (auto _ : state) lossdesk::WriteHtmlReport(Q(r.sheet), Q(r.xml), out);
    PerFibre(state, fibres);
    state.counters["peak_rss_mb"] = RunMeasured(REPORT_HTML_TOOL, {r.sheet, r.xml, r.xml + ".tool.html"});
    std::string bytes;
    sys::ReadFile(r.xml + ".ours.html", bytes, std::size_t(4) << 30);
    state.counters["html_mb"] = bytes.size() / (1024.0 * 1024.0);
}

void BM_Xsltproc(benchmark::State& state) {
    const int fibres = static_cast<int>(state.range(0));
    const Report& r = ReportOf(fibres);
    CheckSameBytes(fibres);
    const std::vector<std::string> args{"--nonet", "-o", r.xml + ".theirs.html", r.sheet, r.xml};
    for (auto _ : state) {
        int error = 0, code = -1;
        const pid_t pid = sys::StartProcess(XSLTPROC_PATH, args, error);
        if (pid < 0 || !sys::WaitProcess(pid, 600000, code) || code != 0) state.SkipWithError("xsltproc failed");
    }
    PerFibre(state, fibres);
    state.counters["peak_rss_mb"] = RunMeasured(XSLTPROC_PATH, args);
}

// The pages of `html` printed on `printer`, laid out as QTextDocument::print lays out its copy
// of a document without a page size: 2 mm printer margins when it has none, the printer's page
// rectangle, 2 cm margins inside it.
int PrintedPages(const QString& html, const QUrl& base, QPrinter& printer) {
    const std::unique_ptr<QTextDocument> document = lossdesk::NewReportDocument(html, base);
    if (printer.pageLayout().margins(QPageLayout::Millimeter).isNull())
        printer.setPageMargins(QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter);
    QPainter painter(&printer);   // the printer's metrics as printing has them
    document->documentLayout()->setPaintDevice(&printer);
    const qreal dpi = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchX() : 100;
    const qreal margin = std::round(2 / 2.54 * dpi);
    QTextFrameFormat format = document->rootFrame()->frameFormat();
    format.setMargin(margin);
    document->rootFrame()->setFrameFormat(format);
    document->setPageSize(QSizeF(printer.width(), printer.height()));
    const int pages = document->pageCount();
    painter.end();
    return pages;
}

void BM_PrintPdf(benchmark::State& state) {
    const int fibres = static_cast<int>(state.range(0));
    const Report& r = ReportOf(fibres);
    const QString pdf = Q(r.xml + ".pdf");
    const QUrl base = QUrl::fromLocalFile(Q(std::filesystem::path(r.xml).parent_path().string() + "/"));
    const auto printer = [&] {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(pdf);
        return p;
    };
    for (auto _ : state) {
        const auto p = printer();
        lossdesk::PrintHtmlReport(lossdesk::HtmlReportText(Q(r.sheet), Q(r.xml)), base, *p);
    }
    PerFibre(state, fibres);
    const auto p = printer();
    state.counters["pages"] = PrintedPages(lossdesk::HtmlReportText(Q(r.sheet), Q(r.xml)), base, *p);
}

}  // namespace

// Real time: xsltproc works in a process of its own.
BENCHMARK(BM_OurHtml)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Xsltproc)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintPdf)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    Env();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
