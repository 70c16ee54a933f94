#include "UploadTask.h"

#include "DriverError.h"
#include "FirmwareFile.h"
#include "Instrument.h"
#include "ModuleContext.h"
#include "ModuleState.h"

namespace probedrive {

std::shared_ptr<UploadTask> CreateUploadTask(UsbInstrument& instrument) {
    return std::make_shared<UploadTask>(instrument);
}

UploadTask::UploadTask(UsbInstrument& instrument) : m_instrument(instrument) {}

UploadTask::~UploadTask() { Stop(); }

void UploadTask::Start(std::string path, com::ComPtr<ILinkUpload> link) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second request while an upload runs is refused, not lost.
    if (m_busy) throw DescribedError(E_FIRMWARE_UPLOAD_BUSY, u"A firmware upload is already running.");
    // Threads of earlier uploads that have ended are let go (their join returns at once).
    std::erase_if(m_threads, [](sys::Thread& t) { return !t.Running(); });
    m_path = std::move(path);
    m_link = std::move(link);
    sys::Thread thread;
    if (!thread.Start([this] { Run(); })) throw DriverError(E_FAIL);
    m_busy = true;
    m_threads.push_back(std::move(thread));
}

void UploadTask::Abort() {
    com::ComPtr<ILinkUpload> link;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_aborted = true;
        link.Swap(m_link);   // no later upload needs it
    }
    // Ends the transfer in flight, and refuses one that has not begun yet.
    if (link) link->CancelUpload(0);
}

void UploadTask::Stop() {
    std::vector<sys::Thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        threads.swap(m_threads);
    }
    for (sys::Thread& t : threads) t.Join();
}

void UploadTask::CheckNotAborted() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_aborted) throw DriverError(E_ABORT);
}

void UploadTask::Run() {
    std::string path;
    com::ComPtr<ILinkUpload> link;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        path = m_path;
        link = m_link;
    }
    ModuleContext* context = m_instrument.GetOwner();
    HRESULT hr;
    try {
        hr = m_instrument.RunFirmwareUpload(path, link);
    } catch (...) {
        // A failure of the link or of the module: the event says E_FAIL.
        hr = E_FAIL;
    }
    link = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy = false;
    }
    // Nothing of the instrument or the task after this: the handler may release the driver.
    if (context) context->RaiseHoldingOwner([context, hr] { context->OnUploadHexCompleted(hr); });
}

// ---------------------------------------------------------------------------------------
// The instrument's side

void UsbInstrument::StartFirmwareUpload(const std::string& path) {
    m_uploadTask->Start(path, m_upload);
    State().SetFirmwarePath(path);
}

HRESULT UsbInstrument::RunFirmwareUpload(const std::string& path, const com::ComPtr<ILinkUpload>& link) {
    FirmwareFile file;
    if (FAILED(file.LoadFirmwareImage(path))) return E_FAIL;
    // Nothing is sent unless the whole file passes.
    FirmwareTrailer trailer;
    if (const HRESULT hr = CheckFirmwareImage(file.Image(), trailer); FAILED(hr)) return hr;
    m_uploadTask->CheckNotAborted();
    if (!link) throw com::ComError(E_POINTER);
    const std::string_view image = file.Image();
    CheckCall(link->Upload(reinterpret_cast<const BYTE*>(image.data()), static_cast<ULONG>(image.size()), nullptr),
              link.Get(), ILinkUpload::iid);
    // The module's new version replaces the one the driver reports.
    ContextLock lock(&Owner());
    if (Retired()) throw DriverError(E_ABORT);
    ReadFirmwareVersion();
    return S_OK;
}

void UsbInstrument::Retire() {
    Instrument::Retire();
    m_uploadTask->Abort();
}

void UsbInstrument::StopWorkers() {
    Instrument::StopWorkers();
    m_uploadTask->Stop();
}

}  // namespace probedrive
