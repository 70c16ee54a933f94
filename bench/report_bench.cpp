// The HTML report of a cable of N Bisweep fibre tests (4 wavelengths x 2 directions each, with
// its threshold set), from the XML report EditorXml writes, side by side in one run:
//   - OurHtml: what Lossdesk does when it saves or exports HTML: lossdesk::WriteHtmlReport parses
//     the style sheet and the report, transforms, and writes UTF-16 atomically, in process;
//   - Xsltproc: xsltproc -o on the same two files, a process started for each run;
//   - PrintPdf: the report printed as the report dialog's worker prints it: the HTML made text,
//     loaded into a QTextDocument and printed to a PDF file by QPrinter; `pages` are those of the
//     printed layout;
//   - Preview: the report dialog's Preview clicked as the user clicks it, on a cable of N fibres
//     (Formatworks' real editor, Qt's print preview dialog on the offscreen platform), first on a
//     new report, then again with nothing changed: the time from the click to the preview shown
//     and drawn, and the longest gap between two turns of the event loop meanwhile.
// The two HTML files are checked to be the same bytes before anything is timed. Peak memory is
// each program's largest resident set (ru_maxrss), ours measured with the same code in a
// program of its own (report-html; for the preview, this program run again for one preview), so
// both counts hold the same things.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bench_cable.h"
#include "loop_gaps.h"
#include "fake_shell.h"
#include "formatworks/formatworks.h"
#include "report/FormatworksObjects.h"
#include "report/ReportHtml.h"
#include "report/frmPrint.h"
#include "setup/SetupShell.h"
#include "ui/qt_clipboard.h"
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

// The report dialog's shell: the settings of the test shell (in this run's folders), the cable.
class PreviewShell : public lossdesk::SetupShell {
public:
    explicit PreviewShell(int fibres) : cable(benchcable::BuildCable(fibres)) {
        const QString folder = results.Config().ReportPath();
        QDir().mkpath(folder);
        QFile::copy(QStringLiteral(STYLE_SHEET_PATH), QDir(folder).filePath(lossdesk::kReportStyleSheet));
    }
    lossdesk::ResultsShell& Results() override { return results; }
    bool UseVirtualKbd() const override { return false; }
    bool EditTextWithKeyboard(QString&, bool, const QString&, const QString&, int) override { return false; }
    QString ReportLanguage() const override { return QStringLiteral("en"); }
    QString LegalCopyright() const override { return QStringLiteral("Copyright"); }
    QString HelpFileName() const override { return {}; }
    void ShowApplicationHelp(const QVariant&) override {}
    QString LastSetupTab() const override { return {}; }
    void SetLastSetupTab(const QString&) override {}
    ComPtr<ICable> DocumentCable() override { return cable; }
    void FillThreshold(bool) override {}
    void UpdateCustomFields() override {}
    void SwitchResultWindowColors() override {}

    lossdesktest::FakeShell results;
    ComPtr<ICable> cable;
};

struct PreviewTimes {
    double ms = 0, longestGapMs = 0;
    int pages = 0;
    double heldMb = 0;   // heap held once the preview is closed, beyond what was held before
};

double HeapInUseMb() {
    const struct mallinfo2 heap = ::mallinfo2();
    return static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
}

// Clicks Preview and waits for the preview to be shown and drawn, then closes it.
PreviewTimes ClickPreview(lossdesk::frmPrint& dialog) {
    PreviewTimes times;
    std::optional<benchloop::LoopGaps> gaps;
    // The preview's show event; once it has been drawn (on the next turn), it is closed.
    struct Shown : QObject {
        std::function<void(QPrintPreviewDialog*)> then;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show)
                if (auto* preview = qobject_cast<QPrintPreviewDialog*>(watched)) then(preview);
            return false;
        }
    } shown;
    shown.then = [&](QPrintPreviewDialog* preview) {
        QMetaObject::invokeMethod(preview, [&, preview] {
            preview->grab();
            times.ms = gaps->ElapsedMs();
            times.pages = preview->findChild<QPrintPreviewWidget*>()->pageCount();
            preview->reject();
        }, Qt::QueuedConnection);
    };
    qApp->installEventFilter(&shown);
    const double heldBefore = HeapInUseMb();
    gaps.emplace();
    dialog.cmdPriview()->click();
    times.longestGapMs = gaps->LongestMs();
    times.heldMb = HeapInUseMb() - heldBefore;
    return times;
}

void BM_Preview(benchmark::State& state) {
    const int fibres = static_cast<int>(state.range(0));
    PreviewShell shell(fibres);
    lossdesk::FormatworksObjects objects;
    PreviewTimes first, second;
    for (auto _ : state) {
        lossdesk::frmPrint dialog(shell, objects);
        dialog.show();
        first = ClickPreview(dialog);
        second = ClickPreview(dialog);
        state.SetIterationTime(first.ms / 1e3);
    }
    state.counters["pages"] = first.pages;
    state.counters["longest_gap_ms"] = first.longestGapMs;
    state.counters["again_ms"] = second.ms;
    state.counters["again_longest_gap_ms"] = second.longestGapMs;
    state.counters["held_mb"] = first.heldMb;
    state.counters["peak_rss_mb"] =
        RunMeasured(std::filesystem::read_symlink("/proc/self/exe").string(), {"--one-preview", std::to_string(fibres)});
}

}  // namespace

// Real time: xsltproc works in a process of its own.
BENCHMARK(BM_OurHtml)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Xsltproc)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintPdf)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// The time is the first preview's (click to preview drawn); `again_ms` the second's.
BENCHMARK(BM_Preview)->Arg(1000)->Arg(3456)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The report dialog's thread is a single-threaded apartment, as in the program.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    QApplication app(argc, argv);
    ui::InstallQtApartmentWake();
    Env();
    // The settings, the report folder and the profile in this run's folder.
    for (const char* sub : {"config", "data"}) std::filesystem::create_directories(Env().folder + "/" + sub);
    ::setenv("XDG_CONFIG_HOME", (Env().folder + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (Env().folder + "/data").c_str(), 1);
    // report_bench --one-preview N: one preview of N fibres, for its peak memory.
    if (argc == 3 && std::string(argv[1]) == "--one-preview") {
        PreviewShell shell(std::atoi(argv[2]));
        lossdesk::FormatworksObjects objects;
        lossdesk::frmPrint dialog(shell, objects);
        dialog.show();
        return ClickPreview(dialog).pages > 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
