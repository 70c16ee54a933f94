// Stand-ins for the readers and editors, made in the test process by the program's one factory
// (ComponentFactory) in place of the component runtime. They answer the members the program
// calls by name ("FileName", "Read", "DataCable", "Editor", "Convert", "Directory") through
// their automation interfaces, and early bound; the handheld reader raises its events from a
// worker thread as the real one does. Cables are real Tallyworks cables (the test registry has
// the server), so what the program reads of them is what it reads of a real one.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Components.h"
#include "com/ptr.h"
#include "formatworks/formatworks.h"

namespace fakes {

// One cable of a source: a handheld cable, or the cable of a file.
struct SourceCable {
    std::u16string id;
    LONG fibers = 1;
    DATE testDate = 37999.9791666667;   // 2004-01-13 23:30
    HRESULT readFailure = S_OK;         // Read answers this instead
    LONG key = 0;                       // the handheld's key of the cable
};

struct EditorState {
    CLSID clsid{};
    std::u16string separator;
    LONG lengthUnit = -1, powerUnit = -1;
    std::u16string copyright;
};

// The script every fake follows, and what they record. Set it before the program runs; read
// the records with the lock held (Locked) or after the run.
struct Shared {
    std::mutex mutex;

    // Readers: the file cables by path, the handheld's cables in its order.
    std::map<std::u16string, SourceCable> files;
    std::vector<SourceCable> handheld;
    HRESULT connectAnswer = S_OK;                 // Connect's own answer
    HRESULT connectionResult = S_OK;              // what ConnectionCompleted carries
    std::chrono::microseconds connectDelay{0};    // before the event, on the reader's worker
    HRESULT readInfoAnswer = S_OK;
    // Runs on the thread of each Read while it is under way (before it answers), without the
    // lock: a test acts there, or waits there for what it looks for, to meet a read in progress.
    std::function<void()> duringRead;
    std::u16string failureText = u"The source cannot be read.";

    // Editors: an edit of a listed file name fails with that number; others write a line of
    // text to Directory + FileName.
    std::map<std::u16string, HRESULT> editFailures;

    // Records.
    std::vector<CLSID> created;
    std::vector<EditorState> editors;
    std::vector<std::u16string> connects;
    std::vector<std::u16string> reads;      // the file names read
    std::vector<std::u16string> edits;      // the paths written (or tried)
    std::vector<std::thread::id> workThreads;   // the threads Read and Convert ran on
    bool reading = false;                   // a Read runs
    int live = 0;
};

class FakeComponents : public ComponentFactory {
public:
    FakeComponents() : m_shared(std::make_shared<Shared>()) {}
    HRESULT Create(const CLSID& clsid, const IID& iid, void** object) override;

    Shared& shared() { return *m_shared; }
    template <class F>
    auto Locked(F f) {
        std::lock_guard<std::mutex> hold(m_shared->mutex);
        return f(*m_shared);
    }
    // A class that cannot be made from now on.
    void Refuse(const CLSID& clsid) { m_refused.push_back(clsid); }

private:
    std::shared_ptr<Shared> m_shared;
    std::vector<CLSID> m_refused;
};

}  // namespace fakes
