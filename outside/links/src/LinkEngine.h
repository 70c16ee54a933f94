// The working part of a transport, the same for a serial line and a USB module: whole
// transactions one at a time, a reader thread that reassembles frames and matches answers to
// the waiting call by kind and sequence number, a callback thread that alone calls the
// registered sink, the handheld's hello, and the upload. The bytes come and go through a
// Channel.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LinkFrame.h"
#include "com/types.h"
#include "links/links.h"
#include "system/sync.h"
#include "system/thread.h"

namespace links {

using Clock = std::chrono::steady_clock;

// The bytes below the framing.
class Channel {
public:
    virtual ~Channel() = default;
    // Writes every byte before `deadline`: S_OK, LINK_E_TIMEOUT, LINK_E_HANGUP, or LINK_E_CLOSED
    // once Close has begun.
    virtual HRESULT Write(const std::uint8_t* data, std::size_t size, Clock::time_point deadline) = 0;
    // Waits up to `timeoutMs` (-1: no limit) for bytes, or for Wake. The bytes read (> 0), 0
    // when none came, or -1 when the line hung up. `stream` tells where they came from: 0 the
    // answers, 1 the status reports (a USB module sends them apart).
    virtual int Read(std::uint8_t* buffer, std::size_t size, int& stream, int timeoutMs) = 0;
    // Makes a running Read return.
    virtual void Wake() = 0;
    // Ends every wait of Write and Read for good (the transport is closing).
    virtual void BeginClose() = 0;
    // Releases the device; no Read or Write runs any more.
    virtual void Close() = 0;
    // Bits per second on the line; 0 where there is no line time (USB).
    virtual unsigned BitsPerSecond() const = 0;
    // Lets what was written leave, then switches the line's speed.
    virtual HRESULT SetSpeed(unsigned bitsPerSecond) = 0;
};

// Answer time-outs of the link's own transactions (docs/link-framing.md).
struct LinkTiming {
    unsigned answerMs = 1000;              // register writes, identity, version, speed change
    unsigned uploadBlockMs = 2000;
    unsigned uploadLastBlockMs = 30000;
    unsigned strayFrameMarginMs = 1000;    // a frame nobody waits for, beyond its line time
};

class LinkEngine final : public std::enable_shared_from_this<LinkEngine>, private FrameEvents {
public:
    explicit LinkEngine(std::unique_ptr<Channel> channel, LinkTiming timing = {});
    ~LinkEngine();
    LinkEngine(const LinkEngine&) = delete;
    LinkEngine& operator=(const LinkEngine&) = delete;

    // Starts the reader and callback threads; E_OUTOFMEMORY when a thread cannot start.
    HRESULT Start();
    // Fails what waits with LINK_E_CLOSED, stops the threads (not the calling one), releases
    // the sink and the device. Idempotent.
    void Close();

    HRESULT Send(const std::uint8_t* data, std::size_t size, unsigned timeoutMs);
    HRESULT Query(const std::uint8_t* data, std::size_t size, unsigned timeoutMs, std::uint8_t* reply,
                  std::size_t& replySize, unsigned replyTimeoutMs);
    HRESULT WriteRegister(const std::uint8_t* address, std::size_t addressCount, const std::uint8_t* data,
                          std::size_t dataCount);
    HRESULT ReadIdentity(LinkIdentityRecord& record);
    HRESULT ReadVersion(std::uint8_t& state, std::string& text);
    HRESULT Upload(const std::uint8_t* image, std::size_t size);
    // true ends a running upload (E_ABORT) and refuses later ones; false lets them run again.
    void CancelUpload(bool cancel);
    HRESULT ChangeSpeed(unsigned bitsPerSecond);

    void SetEnabled(bool enabled);
    bool Ready();

    HRESULT Register(ILinkEventSink* sink);
    HRESULT Unregister();
    void SetMask(std::uint32_t mask);

    HRESULT WaitForModule();
    void CancelWait(bool cancel);

private:
    struct Pending {
        std::uint8_t kind = 0;       // the answer's kind
        std::uint8_t sequence = 0;
        std::size_t room = 0;
        std::vector<std::uint8_t> answer;
        bool finished = false;
        HRESULT result = S_OK;
        HRESULT fault = S_OK;        // the first line fault seen while waiting
        bool upload = false;         // a block of an upload: CancelUpload ends its wait
        bool headerSeen = false;
        std::size_t headerLength = 0;
        Clock::time_point headerTime;
        std::uint64_t frameId = 0;
        sys::Event changed{sys::Event::Mode::Auto};
    };
    struct Report {
        bool event = false;          // OnEvent, else OnStatus
        std::uint8_t status = 0;
        ULONG value = 0;
    };

    // One request and, when answerKind is not 0, its answer (at most `room` bytes). An upload
    // block (`upload`) is refused, or its wait ended, with E_ABORT once uploads are cancelled.
    HRESULT Transact(std::uint8_t kind, const std::uint8_t* payload, std::size_t size, unsigned writeTimeoutMs,
                     std::uint8_t answerKind, std::size_t room, unsigned answerTimeoutMs,
                     std::vector<std::uint8_t>* answer, bool upload = false);
    Clock::duration LineTime(std::size_t bytes) const;
    HRESULT LineStateLocked() const;
    // Ends every call waiting for an answer with `result`, and wakes WaitForModule.
    void EndWaitsLocked(HRESULT result);

    void ReaderLoop();
    void CallbackLoop();
    void QueueReportLocked(const Report& r);

    void OnHeader(std::uint8_t kind, std::uint8_t sequence, std::size_t length) override;
    void OnFrame(std::uint8_t kind, std::uint8_t sequence, const std::uint8_t* payload, std::size_t size) override;
    void OnFault(LineFault fault) override;

    std::unique_ptr<Channel> m_channel;
    const LinkTiming m_timing;

    // Whole transactions, one at a time (re-entrant: a call nested by an apartment's wait on
    // the same thread runs inside the outer one; answers are matched by sequence number).
    sys::CriticalSection m_transaction;
    std::uint8_t m_lastSequence = 0;

    std::mutex m_mutex;                       // everything below
    std::vector<Pending*> m_pending;
    FrameReader m_readers[2];                 // answers, status reports
    int m_stream = 0;                         // the stream being fed
    std::uint64_t m_frameCounter = 0;
    std::uint64_t m_frameId = 0;              // of the frame in progress on stream 0
    Clock::time_point m_frameStart;
    std::uint64_t m_abandonId = 0;            // a call gave up the frame with this id
    bool m_closed = false;
    bool m_hungUp = false;
    bool m_enabled = true;
    bool m_uploadCancelled = false;

    ILinkEventSink* m_sink = nullptr;
    std::uint32_t m_mask = 0xFF;
    std::deque<Report> m_reports;
    std::condition_variable m_reportsChanged;
    sys::Event m_idle{sys::Event::Mode::Manual, true};   // set while no callback runs

    bool m_helloSeen = false;
    bool m_waitCancelled = false;
    sys::Event m_helloChanged{sys::Event::Mode::Manual};

    sys::Thread m_reader;
    sys::Thread m_callbacks;
};

}  // namespace links
