// The upload thread of an instrument: one firmware upload at a time, from the request until
// its UploadHexCompleted event is raised.
//
// Threads. Start runs under the context lock of IProbedriveRS::UploadEmbedded; the upload runs
// on a thread of the task, outside the context lock but for the reading of the module's new
// version. The upload counts as running until its event is about to be raised: a client may
// ask for the next upload from the handler or as soon as the event came, and that upload runs
// on a new thread while the earlier one is still returning from its event. Abort (any thread,
// no lock) ends a transfer that runs, lets go of the link it was given and keeps any later
// upload from starting; Stop waits for the threads (no lock may be held; on a thread of the
// task it lets that thread go instead). A thread raises its event through the context, which
// raises nothing once the driver object has begun its last release, and touches nothing of the
// instrument afterwards: the client may release the driver from its handler.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "com/ptr.h"
#include "links/links.h"
#include "system/thread.h"

namespace probedrive {

class UsbInstrument;

class UploadTask {
public:
    explicit UploadTask(UsbInstrument& instrument);
    ~UploadTask();   // Stop
    UploadTask(const UploadTask&) = delete;
    UploadTask& operator=(const UploadTask&) = delete;

    // Starts the upload of `path` through `link` (empty: the upload fails with E_POINTER).
    // Throws E_FIRMWARE_UPLOAD_BUSY (with error information) while an upload runs, or E_FAIL
    // when no thread can be made.
    void Start(std::string path, com::ComPtr<ILinkUpload> link);
    // Ends the transfer that runs, lets go of the link and refuses every later upload (the
    // instrument goes away).
    void Abort();
    void Stop();

    // Called by the upload before its transfer: throws E_ABORT once Abort was called.
    void CheckNotAborted();

private:
    void Run();

    UsbInstrument& m_instrument;
    std::mutex m_mutex;   // the fields below
    bool m_busy = false;
    bool m_aborted = false;
    std::string m_path;
    com::ComPtr<ILinkUpload> m_link;
    std::vector<sys::Thread> m_threads;   // the current upload's last; ended ones go at Start
};

}  // namespace probedrive
