/*
 * Carries commands to a module and sorts what comes back, using the callers' threads, a reader
 * thread and a callback thread. A caller in Transact lists a Pending record, writes one frame and
 * waits; the reader decodes incoming bytes and completes the record that matches by kind and
 * sequence. Status, hello and hang-up reports go through a queue to the callback thread, which
 * calls the sink. m_transaction keeps transactions apart, while m_mutex guards the state the
 * threads share and is not held during channel writes, blocking waits or sink calls. Start comes
 * first, and Close ends both threads.
 */
#include "LinkEngine.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace links {

namespace {

HRESULT FaultResult(LineFault f) {
    switch (f) {
    case LineFault::Garbage: return LINK_E_FRAMING;
    case LineFault::BadCheck: return LINK_E_CRC;
    case LineFault::Oversized: return LINK_E_TOOLONG;
    case LineFault::Abandoned: return LINK_E_INCOMPLETE;
    }
    return LINK_E_FRAMING;
}

// Whole milliseconds until `t`, at least 1 so that a wait never spins.
std::uint32_t MsUntil(Clock::time_point t) {
    const auto d = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
    // Rounding up turns 0.3 ms into 1, and a time already past gives 1 as well. The upper bound
    // keeps the value within the signed int that ReaderLoop passes to Read.
    return static_cast<std::uint32_t>(std::clamp<long long>(d, 1, 0x7FFFFFFF));
}

void PutU32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

// Status reports not yet delivered beyond this are dropped: a sink that stalls must not make
// the link hoard memory.
constexpr std::size_t kMaxQueuedReports = 256;
// Image bytes in one upload block, without the 8 bytes that precede them.
constexpr std::size_t kUploadBlock = 512;

}  // namespace

LinkEngine::LinkEngine(std::unique_ptr<Channel> channel, LinkTiming timing)
    : m_channel(std::move(channel)), m_timing(timing) {}

LinkEngine::~LinkEngine() { Close(); }

HRESULT LinkEngine::Start() {
    // Both threads hold a shared_ptr to the engine, so it must already be owned by one. It also
    // means that dropping the owner's reference does not end the loops; Close has to be called.
    auto self = shared_from_this();
    if (!m_reader.Start([self] { self->ReaderLoop(); })) return E_OUTOFMEMORY;
    if (!m_callbacks.Start([self] { self->CallbackLoop(); })) {
        // The reader is running by now, so Close is needed to stop and join it.
        Close();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void LinkEngine::Close() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // A second call returns at once, possibly while the first is still joining the threads.
        if (m_closed) return;
        m_closed = true;
        // Waiting calls fail now instead of running to their deadlines, which lets them leave
        // m_transaction for the guard further down.
        EndWaitsLocked(LINK_E_CLOSED);
        m_reports.clear();
    }
    m_reportsChanged.notify_all();
    // The reader may sit in Read without a time limit, so the channel must be told of the close
    // before the join.
    m_channel->BeginClose();
    m_reader.Join();
    m_callbacks.Join();   // from the callback thread itself (a last release in a handler): detaches
    ILinkEventSink* sink = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Taken out under the mutex but released outside it: a last Release runs the sink's own
        // code, which may call back into the engine.
        std::swap(sink, m_sink);
    }
    if (sink) sink->Release();
    // A transaction still running has been failed; it ends before the device goes.
    sys::CriticalSectionGuard whole(m_transaction);
    m_channel->Close();
}

// The caller holds m_mutex. A record already finished keeps its result, so an answer that came
// just before a close or hang-up still counts. The hello event is set as well, because
// WaitForModule has no Pending record and checks the flags itself.
void LinkEngine::EndWaitsLocked(HRESULT result) {
    for (Pending* p : m_pending) {
        if (p->finished) continue;
        p->finished = true;
        p->result = result;
        p->changed.Set();
    }
    m_helloChanged.Set();
}

Clock::duration LinkEngine::LineTime(std::size_t bytes) const {
    const unsigned bps = m_channel->BitsPerSecond();
    if (!bps) return Clock::duration::zero();
    // Ten bits a byte, for the start bit, eight data bits and the stop bit: 1000 bytes at 9600
    // bit/s take about 1.04 s. A channel that reports no speed adds no line time, and the
    // time-outs stand alone.
    return std::chrono::microseconds(static_cast<long long>(bytes) * 10 * 1000000 / bps);
}

HRESULT LinkEngine::LineStateLocked() const {
    // The order decides which result wins when several apply: closed, then hung up, then disabled.
    if (m_closed) return LINK_E_CLOSED;
    if (m_hungUp) return LINK_E_HANGUP;
    if (!m_enabled) return LINK_E_DISABLED;
    return S_OK;
}

HRESULT LinkEngine::Transact(std::uint8_t kind, const std::uint8_t* payload, std::size_t size, unsigned writeTimeoutMs,
                             std::uint8_t answerKind, std::size_t room, unsigned answerTimeoutMs,
                             std::vector<std::uint8_t>* answer, bool upload) {
    // Upload and ChangeSpeed already hold this section when they come here, so it must let the
    // same thread enter again.
    sys::CriticalSectionGuard whole(m_transaction);
    Pending p;
    std::uint8_t sequence;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (HRESULT hr = LineStateLocked(); FAILED(hr)) return hr;
        // Only upload blocks are refused. The abort message passes upload as false and so still
        // goes out after a cancel.
        if (upload && m_uploadCancelled) return E_ABORT;
        // Runs from 1 to 255 and back to 1, leaving out 0. The number tells this call's answer
        // from a late one to an earlier call of the same kind.
        m_lastSequence = m_lastSequence == 255 ? 1 : m_lastSequence + 1;
        sequence = m_lastSequence;
        if (answerKind) {
            p.kind = answerKind;
            p.sequence = sequence;
            p.room = room;
            p.upload = upload;
            // Listed before the frame is written, since the answer can arrive before Write
            // returns.
            m_pending.push_back(&p);
        }
    }
    // The list points to a record on this stack frame, so it must be taken off on every way out.
    // The mutex makes sure the reader is not using the record at that moment.
    struct Unlist {
        LinkEngine& e;
        Pending& p;
        ~Unlist() {
            std::lock_guard<std::mutex> hold(e.m_mutex);
            e.m_pending.erase(std::remove(e.m_pending.begin(), e.m_pending.end(), &p), e.m_pending.end());
        }
    } unlist{*this, p};

    std::vector<std::uint8_t> frame;
    frame.reserve(kHeaderSize + size + kCheckSize);
    EncodeFrame(kind, sequence, payload, size, frame);
    // The time-out comes on top of the time the frame itself needs, so a long message on a slow
    // line is not cut off.
    HRESULT hr = m_channel->Write(frame.data(), frame.size(),
                                  Clock::now() + LineTime(frame.size()) + std::chrono::milliseconds(writeTimeoutMs));
    if (FAILED(hr) || !answerKind) return hr;

    // The time for the answer runs from the end of the write.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answerTimeoutMs);
    bool abandon = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            // Looked at before the deadline, so an answer that arrives just as time runs out is
            // still taken.
            if (p.finished) {
                if (SUCCEEDED(p.result) && answer) *answer = std::move(p.answer);
                return p.result;
            }
            // A started answer gets the time its declared length needs, plus the time-out again.
            if (p.headerSeen)
                deadline = p.headerTime + LineTime(kHeaderSize + p.headerLength + kCheckSize) +
                           std::chrono::milliseconds(answerTimeoutMs);
            if (Clock::now() >= deadline) {
                if (p.headerSeen) {
                    hr = LINK_E_INCOMPLETE;
                    // Names the half-received frame for the reader to drop. The number matters
                    // because by the time the reader looks, another frame may have begun.
                    m_abandonId = p.frameId;
                    abandon = true;
                } else {
                    // A fault seen while waiting says more than a plain time-out, so it is
                    // reported in its place.
                    hr = p.fault != S_OK ? p.fault : LINK_E_TIMEOUT;
                }
                break;
            }
        }
        sys::Wait(p.changed, MsUntil(deadline));
    }
    // The reader may be blocked in Read and has to come round its loop to see m_abandonId.
    if (abandon) m_channel->Wake();
    return hr;
}

HRESULT LinkEngine::Send(const std::uint8_t* data, std::size_t size, unsigned timeoutMs) {
    return Transact(kCommand, data, size, timeoutMs, 0, 0, 0, nullptr);
}

HRESULT LinkEngine::Query(const std::uint8_t* data, std::size_t size, unsigned timeoutMs, std::uint8_t* reply,
                          std::size_t& replySize, unsigned replyTimeoutMs) {
    std::vector<std::uint8_t> answer;
    const std::size_t room = replySize;
    // Cleared first, so that every failure leaves a size of 0.
    replySize = 0;
    HRESULT hr = Transact(kQuery, data, size, timeoutMs, kQuery | kAnswer, room, replyTimeoutMs, &answer);
    if (FAILED(hr)) return hr;
    // OnFrame refuses answers larger than room, so the copy fits the caller's buffer. An empty
    // answer is skipped, as its data pointer may be null.
    if (!answer.empty()) std::memcpy(reply, answer.data(), answer.size());
    replySize = answer.size();
    return S_OK;
}

HRESULT LinkEngine::WriteRegister(const std::uint8_t* address, std::size_t addressCount, const std::uint8_t* data,
                                  std::size_t dataCount) {
    std::vector<std::uint8_t> payload;
    payload.reserve(1 + addressCount + dataCount);
    // The leading count separates address from data: 2 address bytes and 4 data bytes make a
    // payload of 7 bytes that starts with 2.
    payload.push_back(static_cast<std::uint8_t>(addressCount));
    payload.insert(payload.end(), address, address + addressCount);
    payload.insert(payload.end(), data, data + dataCount);
    std::vector<std::uint8_t> answer;
    // The arrival of the answer is the acknowledgement; its contents are not looked at.
    return Transact(kRegisterWrite, payload.data(), payload.size(), m_timing.answerMs, kRegisterWrite | kAnswer,
                    kMaxPayload, m_timing.answerMs, &answer);
}

HRESULT LinkEngine::ReadIdentity(LinkIdentityRecord& record) {
    std::vector<std::uint8_t> a;
    HRESULT hr = Transact(kIdentity, nullptr, 0, m_timing.answerMs, kIdentity | kAnswer, kMaxPayload,
                          m_timing.answerMs, &a);
    if (FAILED(hr)) return hr;
    // The fixed offsets below rely on this size: 4 bytes of numbers, 10 reserved and 113 of data
    // make 127. The struct itself is padded to 128, so it is filled member by member and not with
    // one copy.
    if (a.size() != LINK_IDENTITY_SIZE) return LINK_E_PROTOCOL;
    record.number = static_cast<USHORT>(a[0] | (a[1] << 8));
    record.secondNumber = static_cast<USHORT>(a[2] | (a[3] << 8));
    std::memcpy(record.reserved, a.data() + 4, sizeof record.reserved);
    std::memcpy(record.data, a.data() + 14, sizeof record.data);
    return S_OK;
}

HRESULT LinkEngine::ReadVersion(std::uint8_t& state, std::string& text) {
    std::vector<std::uint8_t> a;
    HRESULT hr = Transact(kVersion, nullptr, 0, m_timing.answerMs, kVersion | kAnswer, kMaxPayload,
                          m_timing.answerMs, &a);
    if (FAILED(hr)) return hr;
    // One state byte and at most 255 bytes of text; the text may be empty.
    if (a.empty() || a.size() > 256) return LINK_E_PROTOCOL;
    state = a[0];
    text.assign(a.begin() + 1, a.end());
    return S_OK;
}

HRESULT LinkEngine::Upload(const std::uint8_t* image, std::size_t size) {
    // Held over the whole image, so no other transaction gets between two blocks.
    sys::CriticalSectionGuard whole(m_transaction);
    std::vector<std::uint8_t> payload, answer;
    payload.reserve(8 + kUploadBlock);
    HRESULT hr = S_OK;
    std::size_t offset = 0;
    while (offset < size) {
        const std::size_t n = std::min(kUploadBlock, size - offset);
        const bool last = offset + n == size;
        payload.clear();
        // A block starts with its offset and the size of the whole image. An image of 1300 bytes
        // goes as offsets 0, 512 and 1024 with 512, 512 and 276 bytes, each naming 1300.
        PutU32(payload, static_cast<std::uint32_t>(offset));
        PutU32(payload, static_cast<std::uint32_t>(size));
        payload.insert(payload.end(), image + offset, image + offset + n);
        hr = Transact(kUploadData, payload.data(), payload.size(), m_timing.answerMs, kUploadData | kAnswer,
                      kMaxPayload, last ? m_timing.uploadLastBlockMs : m_timing.uploadBlockMs, &answer, true);
        // A block counts as taken only when the answer is a single zero byte.
        if (SUCCEEDED(hr) && (answer.size() != 1 || answer[0] != 0)) hr = LINK_E_PROTOCOL;
        if (FAILED(hr)) break;
        offset += n;
    }
    // A failed upload tells the module to drop what it has of the image (as far as the line
    // still works; nothing waits for an answer).
    if (FAILED(hr)) Transact(kUploadAbort, nullptr, 0, m_timing.answerMs, 0, 0, 0, nullptr);
    // Returns the error that stopped the upload, whatever became of the abort message.
    return hr;
}

void LinkEngine::CancelUpload(bool cancel) {
    std::lock_guard<std::mutex> hold(m_mutex);
    // The flag stays until it is cleared, so it also stops the next block of a running upload and
    // later uploads.
    m_uploadCancelled = cancel;
    if (!cancel) return;
    for (Pending* p : m_pending) {
        if (!p->upload || p->finished) continue;
        // The block now waiting for its answer ends at once with E_ABORT; an answer that still
        // comes finds no waiting record and is dropped.
        p->finished = true;
        p->result = E_ABORT;
        p->changed.Set();
    }
}

HRESULT LinkEngine::ChangeSpeed(unsigned bitsPerSecond) {
    // Keeps other commands from going out between the acknowledgement and the switch of the line.
    sys::CriticalSectionGuard whole(m_transaction);
    std::vector<std::uint8_t> payload, answer;
    PutU32(payload, bitsPerSecond);
    HRESULT hr = Transact(kSpeedChange, payload.data(), payload.size(), m_timing.answerMs, kSpeedChange | kAnswer,
                          kMaxPayload, m_timing.answerMs, &answer);
    if (FAILED(hr)) return hr;
    // Reached only after the acknowledgement, which comes at the old speed. If the request fails,
    // the line keeps its speed.
    return m_channel->SetSpeed(bitsPerSecond);
}

void LinkEngine::SetEnabled(bool enabled) {
    std::lock_guard<std::mutex> hold(m_mutex);
    // Calls already waiting are not ended here. OnFrame drops their answers while disabled, so
    // they run to their deadline.
    m_enabled = enabled;
}

bool LinkEngine::Ready() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return LineStateLocked() == S_OK;
}

HRESULT LinkEngine::Register(ILinkEventSink* sink) {
    if (!sink) return E_POINTER;
    ILinkEventSink* old = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_closed) return LINK_E_CLOSED;
        sink->AddRef();
        // Reports still queued go to the new sink. A call to the old one may still be running,
        // under the reference CallbackLoop took for it.
        old = std::exchange(m_sink, sink);
    }
    if (old) old->Release();
    return S_OK;
}

HRESULT LinkEngine::Unregister() {
    ILinkEventSink* old = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The sink goes first, so no new call to it can start; only then does it make sense to
        // wait for the one in flight.
        old = std::exchange(m_sink, nullptr);
        m_reports.clear();
    }
    // A call in flight ends before the sink is let go; on the callback thread it is the
    // caller's own.
    if (!m_callbacks.IsCurrent()) sys::Wait(m_idle);
    if (!old) return S_FALSE;
    old->Release();
    return S_OK;
}

void LinkEngine::SetMask(std::uint32_t mask) {
    std::lock_guard<std::mutex> hold(m_mutex);
    // Applied as status bytes arrive; reports already queued keep the bits they have.
    m_mask = mask;
}

// Takes no transaction lock, so commands can run during the wait. A hello is used up by the wait
// it ends.
HRESULT LinkEngine::WaitForModule() {
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (m_closed) return LINK_E_CLOSED;
            if (m_hungUp) return LINK_E_HANGUP;
            if (m_waitCancelled) return S_FALSE;
            if (m_helloSeen) {
                m_helloSeen = false;
                return S_OK;
            }
            // Reset under the mutex after the flags were checked. Whoever changes a flag sets the
            // event under the same mutex, so a change after this point ends the wait below.
            m_helloChanged.ResetEvent();
        }
        sys::Wait(m_helloChanged);
    }
}

void LinkEngine::CancelWait(bool cancel) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_waitCancelled = cancel;
    if (cancel) m_helloChanged.Set();
}

void LinkEngine::QueueReportLocked(const Report& r) {
    // The caller holds m_mutex. When the queue is full the newest report is lost, and those
    // already waiting keep their order.
    if (!m_sink || m_closed || m_reports.size() >= kMaxQueuedReports) return;
    m_reports.push_back(r);
    m_reportsChanged.notify_one();
}

// ---------------------------------------------------------------------------------------
// Reader thread

void LinkEngine::ReaderLoop() {
    std::vector<std::uint8_t> buffer(4096);
    for (;;) {
        // No limit unless a frame that no call waits for is half received.
        int timeoutMs = -1;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (m_closed) return;
            // Abandon reports back through OnFault, which reads m_stream; the frame in question is
            // on stream 0.
            m_stream = 0;
            FrameReader& r = m_readers[0];
            if (m_abandonId && m_abandonId == m_frameId && r.InFrame()) r.Abandon(*this);
            m_abandonId = 0;
            if (r.InFrame()) {
                // A frame that a waiting call has claimed is timed by that call in Transact. One
                // that nobody claims is timed here, or its missing bytes would be taken from the
                // frame that follows.
                const bool claimed = std::any_of(m_pending.begin(), m_pending.end(), [&](const Pending* p) {
                    return !p->finished && p->headerSeen && p->frameId == m_frameId;
                });
                if (!claimed) {
                    const auto giveUp = m_frameStart + LineTime(kHeaderSize + r.FrameLength() + kCheckSize) +
                                        std::chrono::milliseconds(m_timing.strayFrameMarginMs);
                    if (Clock::now() >= giveUp)
                        r.Abandon(*this);
                    else
                        timeoutMs = static_cast<int>(MsUntil(giveUp));
                }
            }
        }
        int stream = 0;
        // Read without the mutex, so that callers can list records and write while the reader
        // waits.
        const int n = m_channel->Read(buffer.data(), buffer.size(), stream, timeoutMs);
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_closed) return;
        if (n < 0) {
            // The reader ends here, but the callback thread goes on and can still deliver the
            // hang-up report.
            m_hungUp = true;
            EndWaitsLocked(LINK_E_HANGUP);
            QueueReportLocked(Report{true, 0, LINK_EVENT_HANGUP});
            return;
        }
        if (n > 0) {
            // Each stream has its own FrameReader, so bytes from one cannot break into a frame of
            // the other.
            m_stream = stream == 1 ? 1 : 0;
            // Feed runs with m_mutex held, and the handlers below rely on that: they touch the
            // shared state without locking.
            m_readers[m_stream].Feed(buffer.data(), static_cast<std::size_t>(n), *this);
        }
    }
}

void LinkEngine::OnHeader(std::uint8_t kind, std::uint8_t sequence, std::size_t length) {
    if (m_stream != 0) return;
    // A new number for each frame on stream 0 lets Transact and ReaderLoop tell whether they mean
    // the same one. It counts up before use because 0 in m_abandonId means no request.
    m_frameId = ++m_frameCounter;
    m_frameStart = Clock::now();
    for (Pending* p : m_pending) {
        if (p->finished || p->kind != kind || p->sequence != sequence) continue;
        p->headerSeen = true;
        p->headerLength = length;
        p->headerTime = m_frameStart;
        p->frameId = m_frameId;
        // Wakes the call so that it works out its deadline anew from the declared length.
        p->changed.Set();
    }
}

void LinkEngine::OnFrame(std::uint8_t kind, std::uint8_t sequence, const std::uint8_t* payload, std::size_t size) {
    if (!m_enabled) return;
    if (kind == kStatus) {
        for (std::size_t i = 0; i < size; ++i) {
            // Each byte becomes a report of its own. With a mask of 0x04 a byte 0x05 is reported
            // as 0x04, and 0x03 is not reported.
            const std::uint8_t v = static_cast<std::uint8_t>(payload[i] & m_mask);
            if (v) QueueReportLocked(Report{false, v, 0});
        }
        return;
    }
    if (kind == kHello) {
        // Remembered even when nobody waits, so a later WaitForModule returns at once.
        m_helloSeen = true;
        m_helloChanged.Set();
        QueueReportLocked(Report{true, 0, LINK_EVENT_HELLO});
        return;
    }
    if (!(kind & kAnswer)) return;
    for (Pending* p : m_pending) {
        if (p->finished || p->kind != kind || p->sequence != sequence) continue;
        p->finished = true;
        // An answer that does not fit fails the call as a whole; no part of it is handed over.
        if (size > p->room) {
            p->result = LINK_E_TOOLONG;
        } else {
            p->answer.assign(payload, payload + size);
            p->result = S_OK;
        }
        p->changed.Set();
        return;
    }
    // No call waits for it (a late reply to a call that gave up): dropped.
}

void LinkEngine::OnFault(LineFault fault) {
    // Stray bytes or an oversized length do not end a frame the call was counting on, while a bad
    // check value or an abandoned frame does.
    const bool frameEnded = fault == LineFault::BadCheck || fault == LineFault::Abandoned;
    for (Pending* p : m_pending) {
        if (p->finished) continue;
        // Noted for every waiting call, as the damaged bytes cannot be assigned to one. The first
        // fault is kept, and it matters only if no answer comes in time.
        if (p->fault == S_OK) p->fault = FaultResult(fault);
        // The frame it waited for is gone; it waits for another until its deadline.
        if (frameEnded && m_stream == 0 && p->headerSeen && p->frameId == m_frameId) p->headerSeen = false;
    }
}

// ---------------------------------------------------------------------------------------
// Callback thread

void LinkEngine::CallbackLoop() {
    for (;;) {
        Report r;
        ILinkEventSink* sink = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_reportsChanged.wait(lock, [&] { return m_closed || !m_reports.empty(); });
            // Looked at before the queue, so nothing more is delivered once the engine is closed.
            if (m_closed) return;
            r = m_reports.front();
            m_reports.pop_front();
            sink = m_sink;
            if (!sink) continue;
            // The reference keeps the sink alive through the call, even if it is replaced or
            // unregistered meanwhile.
            sink->AddRef();
            // Done in the same locked step that takes the sink. Otherwise Unregister could find
            // the thread idle just before the call starts.
            m_idle.ResetEvent();
        }
        try {
            // Called without the mutex, so a handler may send commands or unregister itself.
            if (r.event)
                sink->OnEvent(r.value);
            else
                sink->OnStatus(&r.status, 1);
        } catch (...) {
            // A sink that throws loses only its own report.
        }
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_idle.Set();
        }
        // May be the last reference and so run the sink's own code, hence outside the mutex.
        sink->Release();
    }
}

}  // namespace links
