// Fuzz target: a whole cable document loaded through the server, as a client opens a results
// file: the input's body is wrapped into a file whose header and CRCs hold (the registry-file
// fuzz input), TesselBypass reads it into a new cable, and a document that loads is asked for
// its derived values, saved and loaded again.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "com/bstr.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "com/safearray.h"
#include "file_layout.h"
#include "fuzz_input.h"
#include "seeds.h"
#include "tallyworks/tallyworks.h"

namespace {

using com::Bstr;
using com::ComPtr;

// Set once by LLVMFuzzerInitialize and then shared by every run; PathOf gives usable paths only
// after that.
std::string g_folder;

std::string PathOf(const char* name) { return g_folder + "/" + name; }

void WriteFile(const std::string& path, const std::string& bytes) {
    // Truncation matters because each run reuses the same name: a shorter input must not keep the
    // tail of a longer one. The stream closes on return, so the bytes are written out before Read
    // opens the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ComPtr<ICable> NewCable() {
    ComPtr<ICable> cable;
    // Failing to create a server object says nothing about the input, so it stops the fuzzer
    // instead of passing for a rejected document.
    if (FAILED(com::CreateInstance(CLSID_Cable, &cable))) std::abort();
    return cable;
}

HRESULT Read(const std::string& path, ICable* cable) {
    ComPtr<ITesselBypass> bypass;
    if (FAILED(com::CreateInstance(CLSID_TesselBypass, &bypass))) std::abort();
    // VARIANT_FALSE asks for no lasting lock, so the same path can be written again by the next
    // run.
    return bypass->ReadData(Bstr::FromUtf8(path).Get(), Bstr(u"OLTS7740").Get(), cable, VARIANT_FALSE);
}

HRESULT Write(ICable* cable, const std::string& path) {
    ComPtr<ITesselBypass> bypass;
    if (FAILED(com::CreateInstance(CLSID_TesselBypass, &bypass))) std::abort();
    return bypass->WriteData(Bstr::FromUtf8(path).Get(), Bstr(u"OLTS7740").Get(), cable, VARIANT_FALSE);
}

// What a client shows of a loaded document: the derived values of every fibre test.
void AskEverything(ICable* cable) {
    LONG count = 0;
    cable->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IFiberTest> test;
        // Positions are 1-based and every one up to count must yield a test; a gap is treated as a
        // crash.
        if (FAILED(cable->get_Item(i, &test)) || !test) std::abort();
        SAFEARRAY* wavelengths = nullptr;
        if (SUCCEEDED(test->ListOfWavelengths(&wavelengths)) && wavelengths) {
            // The array belongs to the caller, and the attached owner frees it at the end of the
            // block.
            com::SafeArray owned = com::SafeArray::Attach(wavelengths);
            double average = 0;
            test->get_LossAvegrage(1.55e-6, &average);
        }
        LONG records = 0;
        test->get_ResultCount(&records);
        ComPtr<IResult2> result;
        test.As(result);
        // Record keys are 0-based. The cap of 64 bounds the time spent on a document that claims
        // many records; a null result skips the loop.
        for (LONG k = 0; result && k < records && k < 64; ++k) {
            double v = 0;
            result->get_SourceWavelength(k, &v);
            result->get_IlEmitted(k, &v);
        }
    }
    VARIANT_BOOL modified = 0;
    cable->IsModified(&modified);
}

// Seed documents, saved by the server itself: an empty cable, and one with every node.
void WriteSeeds(const std::string& folder) {
    auto empty = NewCable();
    auto full = NewCable();
    ComPtr<IJobInformation> job;
    full->get_JobInformation(&job);
    job->put_JobId(Bstr(u"JOB-17"));
    job->put_Customer(Bstr(u"Ville de Lyon \u00e9"));
    ComPtr<IThreshold> threshold;
    full->get_Threshold(&threshold);
    threshold->put_Title(Bstr(u"Acceptance"));
    ComPtr<IThresholdValues> item;
    threshold->NewWavelengthThreshold(&item);
    item->put_Wavelength(1.55e-6);
    for (int n = 0; n < 2; ++n) {
        ComPtr<IFiberTest> test;
        full->NewFiberTest(&test);
        test->put_FiberId(Bstr(n ? u"F-002" : u"F-001"));
        test->put_Type(ETYPE_BISWEEP_TEST);
        ComPtr<IResult2> result;
        test.As(result);
        for (double w : {1.31e-6, 1.55e-6}) {
            // The new record's key comes back in k: 0 for 1.31e-6 and 1 for 1.55e-6 in each test.
            LONG k = 0;
            result->CreateNewResult(&k);
            result->put_SourceWavelength(k, w);
            result->put_DisplayWavelength(k, w);
            // Both flags are true because the typed getters report an error unless a kind is valid
            // and requested.
            result->SetInsertionLossBisweepResult(k, 1e-3, 4e-4, 0.9, VARIANT_TRUE, VARIANT_TRUE);
            result->SetGroupDelayResult(k, 1e-9, VARIANT_TRUE, VARIANT_TRUE);
        }
    }
    int i = 0;
    for (ICable* cable : {empty.Get(), full.Get()}) {
        const std::string path = PathOf("seed.olts");
        if (FAILED(Write(cable, path))) std::abort();
        // The file is read back before the next cable overwrites it. The counter i runs on across
        // both cables, so seed names do not collide.
        for (const std::string& input : fuzzinput::InputsOfFile(fuzzseeds::Read(path)))
            fuzzseeds::Write(folder, "cable-" + std::to_string(i++), input);
    }
}

}  // namespace

// The registry variable is set before COM starts, and its last argument 0 keeps a value already in
// the environment.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("OLTS_REGISTRY_DIR", OLTS_BUILD_REGISTRY, 0);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) std::abort();
    std::string tmpl = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                       "/olts-cable-fuzz-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and tmpl then holds the real name.
    if (!::mkdtemp(tmpl.data())) std::abort();
    g_folder = tmpl;
    // g_folder was constructed before this registration, so it is destroyed only after the handler
    // has used it.
    std::atexit([] { std::filesystem::remove_all(g_folder); });
    // This must follow the assignment of g_folder, since WriteSeeds saves through PathOf.
    fuzzseeds::WriteWhenAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = fuzzinput::FileOf(data, size);
    if (file.empty()) return 0;
    const std::string path = PathOf("input.olts"), again = PathOf("again.olts");
    WriteFile(path, file);
    auto cable = NewCable();
    // Rejection is an ordinary outcome for a mutated document; only failures after a successful
    // load abort.
    if (FAILED(Read(path, cable.Get()))) return 0;
    AskEverything(cable.Get());
    // A document that loaded saves, and what it saved loads again.
    if (FAILED(Write(cable.Get(), again))) std::abort();
    // ReadData does not clear its target, so a fresh cable is needed for the two counts to be
    // comparable.
    auto reloaded = NewCable();
    if (FAILED(Read(again, reloaded.Get()))) std::abort();
    // The starting values differ, so two get_Count calls that wrote nothing would still be caught
    // as a mismatch.
    LONG a = -1, b = -2;
    cable->get_Count(&a);
    reloaded->get_Count(&b);
    if (a != b) std::abort();
    return 0;
}
