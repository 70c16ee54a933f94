// The XML report of a cable of N Bisweep fibre tests (4 wavelengths x 2 directions each), all
// sections on, in dBm and km, three ways in one run:
//   - RawLibxml2: the report's tree built with plain libxml2 calls from its texts, held in memory
//     beforehand, and saved to a file: the baseline;
//   - XmlLayer: the same tree from the same texts through platform/xml, saved to a file;
//   - XmlExport: what a client gets: a new EditorXml, its properties set, Edit of the cable
//     (reading the cable through its interfaces, unit conversions, the tree, the atomic file).
// The texts are those of the report EditorXml writes for the cable; the three files are checked
// to be the same bytes before anything is timed.
//
// Memory: peak_heap_mb is the most memory held at any moment of one run beyond what was held
// before it, counting what operator new and libxml2 allocate (libxml2's allocator is routed
// through counting functions, which count only in a run of their own after the timed loop);
// the allocator itself is the default one.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench_cable.h"
#include "com/com.h"
#include "formatworks/formatworks.h"
#include "system/files.h"
#include "xml/document.h"

using com::Bstr;
using com::ComPtr;

namespace {

// ---------------------------------------------------------------------------------------------
// Memory held, counted over operator new and libxml2's allocations.

std::atomic<long long> g_live{0}, g_peak{0};
// Counting is on only for one extra run of each benchmark, after its timed loop, so that the
// timed figures carry no cost of it.
std::atomic<bool> g_counting{false};

void Count(void* p) {
    if (!p || !g_counting.load(std::memory_order_relaxed)) return;
    const long long live = g_live += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
}
void Uncount(void* p) {
    if (p && g_counting.load(std::memory_order_relaxed)) g_live -= static_cast<long long>(malloc_usable_size(p));
}
// The most memory held at any moment of one run of `run`, beyond what it found held.
template <class Run>
double PeakMb(Run run) {
    g_live = 0;
    g_peak = 0;
    g_counting = true;
    run();
    g_counting = false;
    return g_peak.load() / (1024.0 * 1024.0);
}

void* XmlMalloc(size_t n) {
    void* p = std::malloc(n);
    Count(p);
    return p;
}
void* XmlRealloc(void* p, size_t n) {
    Uncount(p);
    void* q = std::realloc(p, n);
    Count(q ? q : p);
    return q;
}
void XmlFree(void* p) {
    Uncount(p);
    std::free(p);
}
char* XmlStrdup(const char* s) {
    char* p = strdup(s);
    Count(p);
    return p;
}

// ---------------------------------------------------------------------------------------------
// The report's tree as a list of steps, taken from a report once.

struct Step {
    enum Kind { Element, Leaf, Close, Attribute, Instruction } kind;
    const char* name;   // interned in Plan::names
    std::string text;   // UTF-8
};

struct Plan {
    std::vector<Step> steps;
    std::deque<std::string> names;
    std::map<std::string, const char*> interned;

    const char* Name(const xmlChar* name) {
        const std::string s(reinterpret_cast<const char*>(name));
        auto it = interned.find(s);
        if (it != interned.end()) return it->second;
        names.push_back(s);
        return interned[s] = names.back().c_str();
    }
    void Add(xmlNode* node) {
        for (xmlAttr* a = node->properties; a; a = a->next) {
            xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
            steps.push_back({Step::Attribute, Name(a->name), reinterpret_cast<const char*>(value)});
            xmlFree(value);
        }
        xmlNode* only = node->children;
        if (only && !only->next && only->type == XML_TEXT_NODE) return;   // a leaf, added by its parent
        for (xmlNode* c = node->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) std::abort();   // the report has no mixed content
            if (!c->children || (c->children->type == XML_TEXT_NODE && !c->children->next)) {
                steps.push_back({Step::Leaf, Name(c->name),
                                 c->children ? reinterpret_cast<const char*>(c->children->content) : ""});
                Add(c);   // its attributes
                continue;
            }
            steps.push_back({Step::Element, Name(c->name), {}});
            Add(c);
            steps.push_back({Step::Close, nullptr, {}});
        }
    }
};

Plan PlanOf(const std::string& bytes) {
    xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "report.xml", nullptr, XML_PARSE_NONET);
    if (!doc) std::abort();
    Plan plan;
    for (xmlNode* n = doc->children; n; n = n->next) {
        if (n->type == XML_PI_NODE) {
            plan.steps.push_back({Step::Instruction, plan.Name(n->name), reinterpret_cast<const char*>(n->content)});
        } else if (n->type == XML_ELEMENT_NODE) {
            plan.steps.push_back({Step::Element, plan.Name(n->name), {}});
            plan.Add(n);
            plan.steps.push_back({Step::Close, nullptr, {}});
        }
    }
    xmlFreeDoc(doc);
    return plan;
}

// The baseline: plain libxml2, with a dictionary for the element names as the layer has, saved
// through the same output calls.
void BuildAndSaveRaw(const Plan& plan, const std::string& path) {
    xmlDoc* doc = xmlNewDoc(BAD_CAST "1.0");
    doc->dict = xmlDictCreate();
    std::vector<xmlNode*> open;
    xmlNode* last = nullptr;
    for (const Step& s : plan.steps) {
        switch (s.kind) {
        case Step::Instruction:
            xmlAddChild(reinterpret_cast<xmlNode*>(doc), xmlNewDocPI(doc, BAD_CAST s.name, BAD_CAST s.text.c_str()));
            break;
        case Step::Element:
            last = xmlNewDocNode(doc, nullptr, BAD_CAST s.name, nullptr);
            if (open.empty()) {
                xmlDocSetRootElement(doc, last);
            } else {
                xmlAddChild(open.back(), last);
            }
            open.push_back(last);
            break;
        case Step::Leaf:
            last = xmlNewDocNode(doc, nullptr, BAD_CAST s.name, nullptr);
            xmlAddChild(open.back(), last);
            if (!s.text.empty())
                xmlAddChild(last, xmlNewDocTextLen(doc, BAD_CAST s.text.data(), static_cast<int>(s.text.size())));
            break;
        case Step::Attribute:
            xmlSetProp(last, BAD_CAST s.name, BAD_CAST s.text.c_str());
            break;
        case Step::Close:
            last = open.back();
            open.pop_back();
            break;
        }
    }
    // Saved with the calls the layer makes, to the same kind of file.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    xmlSaveCtxt* save = xmlSaveToIO(
        [](void* f, const char* buffer, int len) {
            return std::fwrite(buffer, 1, static_cast<std::size_t>(len), static_cast<FILE*>(f)) ==
                           static_cast<std::size_t>(len)
                       ? len
                       : -1;
        },
        nullptr, file, "UTF-8", 0);
    if (!save || xmlSaveDoc(save, doc) < 0 || xmlSaveClose(save) < 0 || std::fclose(file) != 0) std::abort();
    xmlFreeDoc(doc);
}

// The same tree through platform/xml.
void BuildAndSaveLayer(const Plan& plan, const std::string& path) {
    xml::Document doc;
    std::vector<xml::Element> open;
    xml::Element last;
    for (const Step& s : plan.steps) {
        switch (s.kind) {
        case Step::Instruction: doc.AppendProcessingInstruction(s.name, s.text); break;
        case Step::Element:
            last = open.empty() ? doc.CreateRoot(s.name) : open.back().AppendElement(s.name);
            open.push_back(last);
            break;
        case Step::Leaf: last = open.back().AppendElement(s.name, std::string_view(s.text)); break;
        case Step::Attribute: last.SetAttribute(s.name, s.text); break;
        case Step::Close:
            last = open.back();
            open.pop_back();
            break;
        }
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    const bool saved = doc.Save([&](std::string_view bytes) { return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(); });
    if (std::fclose(file) != 0 || !saved) std::abort();
}

// What a client does: a new editor, its properties, Edit.
void ExportReport(ICable* cable, const std::string& folder) {
    ComPtr<IEditor> editor;
    if (FAILED(com::CreateInstance(CLSID_EditorXml, &editor))) std::abort();
    ComPtr<IEditorXml> xml;
    ComPtr<IUnitUse> units;
    editor.As(xml);
    editor.As(units);
    editor->put_Directory(Bstr::FromUtf8(folder + "/").Get());
    editor->put_FileName(Bstr(u"report.xml").Get());
    xml->put_SystemInformation(VARIANT_TRUE);
    xml->put_StyleSheetRelativePathAndFileName(Bstr(u"OLTS Report.xsl").Get());
    units->put_PowerUnit(140000);
    units->put_LengthUnit(1003);
    if (editor->Edit(cable) != S_OK) std::abort();
}

// Per size: the cable, its report's plan, and the bytes all three ways must give.
struct Fixture {
    ComPtr<ICable> cable;
    Plan plan;
    std::string report;
};

benchcable::Environment& Env() {
    static benchcable::Environment e("xml-report-bench");
    return e;
}

Fixture& FixtureOf(int fibres) {
    Env();   // the registry and the apartment first
    static std::map<int, Fixture> fixtures;
    auto it = fixtures.find(fibres);
    if (it != fixtures.end()) return it->second;
    Fixture& f = fixtures[fibres];
    f.cable = benchcable::BuildCable(fibres);
    ExportReport(f.cable.Get(), Env().folder);
    if (sys::ReadFile(Env().folder + "/report.xml", f.report) != 0) std::abort();
    f.plan = PlanOf(f.report);
    for (auto build : {&BuildAndSaveRaw, &BuildAndSaveLayer}) {
        const std::string path = Env().folder + "/check.xml";
        build(f.plan, path);
        std::string bytes;
        if (sys::ReadFile(path, bytes) != 0 || bytes != f.report) {
            std::fprintf(stderr, "the rebuilt tree differs from the report\n");
            std::abort();
        }
    }
    return f;
}

template <class Run>
void Report(benchmark::State& state, Run run, int fibres, std::size_t bytes) {
    state.counters["peak_heap_mb"] = PeakMb(run);
    state.counters["file_mb"] = bytes / (1024.0 * 1024.0);
    state.counters["per_fibre"] =
        benchmark::Counter(fibres, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RawLibxml2(benchmark::State& state) {
    const int fibres = static_cast<int>(state.range(0));
    const Fixture& f = FixtureOf(fibres);
    const std::string path = Env().folder + "/raw.xml";
    const auto run = [&] { BuildAndSaveRaw(f.plan, path); };
    for (auto _ : state) run();
    Report(state, run, fibres, f.report.size());
}

void BM_XmlLayer(benchmark::State& state) {
    const int fibres = static_cast<int>(state.range(0));
    const Fixture& f = FixtureOf(fibres);
    const std::string path = Env().folder + "/layer.xml";
    const auto run = [&] { BuildAndSaveLayer(f.plan, path); };
    for (auto _ : state) run();
    Report(state, run, fibres, f.report.size());
}

void BM_XmlExport(benchmark::State& state) {
    const int fibres = static_cast<int>(state.range(0));
    const Fixture& f = FixtureOf(fibres);
    const auto run = [&] { ExportReport(f.cable.Get(), Env().folder); };
    for (auto _ : state) run();
    Report(state, run, fibres, f.report.size());
}

BENCHMARK(BM_RawLibxml2)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlLayer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlExport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    Count(p);
    return p;
}
// Never inlined: inlined into a library template, the free() below would meet the operator
// new it pairs with, and the compiler would take the pair for a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    Uncount(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

int main(int argc, char** argv) {
    // Before libxml2 allocates anything.
    if (xmlMemSetup(&XmlFree, &XmlMalloc, &XmlRealloc, &XmlStrdup) != 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
