// The frames of the links on the wire (docs/link-framing.md): the encoder and the one receive
// routine that reassembles frames from a byte stream into a bounded buffer and hands complete
// ones on. Nothing here knows threads or devices, so the fuzz target drives FrameReader alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace links {

inline constexpr std::uint8_t kSync0 = 0xA5;
inline constexpr std::uint8_t kSync1 = 0x5A;
inline constexpr std::size_t kHeaderSize = 6;   // sync, kind, sequence, length
inline constexpr std::size_t kCheckSize = 2;
inline constexpr std::size_t kMaxPayload = 1024;
inline constexpr std::size_t kMaxFrame = kHeaderSize + kMaxPayload + kCheckSize;
// The bytes a driver command or query may carry.
inline constexpr std::size_t kMaxCommand = 1000;

// Frame kinds; an answer's kind is its request's kind plus kAnswer.
enum Kind : std::uint8_t {
    kCommand = 0x01,
    kQuery = 0x02,
    kRegisterWrite = 0x03,
    kIdentity = 0x04,
    kSpeedChange = 0x05,
    kHello = 0x06,
    kStatus = 0x07,
    kUploadData = 0x09,
    kVersion = 0x0A,
    kUploadAbort = 0x0B,
};
inline constexpr std::uint8_t kAnswer = 0x80;

// Appends the frame of `payload` (at most kMaxPayload bytes) to `out`.
void EncodeFrame(std::uint8_t kind, std::uint8_t sequence, const std::uint8_t* payload, std::size_t size,
                 std::vector<std::uint8_t>& out);

enum class LineFault {
    Garbage,     // bytes outside any frame were dropped
    BadCheck,    // a whole frame with a wrong check value
    Oversized,   // a header declared a length above kMaxPayload
    Abandoned,   // a frame whose bytes stopped was given up
};

// What the reader finds, in the order it finds it. Called from inside Feed and Abandon; the
// payload pointer is valid only during the call.
class FrameEvents {
public:
    virtual void OnHeader(std::uint8_t kind, std::uint8_t sequence, std::size_t length) = 0;
    virtual void OnFrame(std::uint8_t kind, std::uint8_t sequence, const std::uint8_t* payload, std::size_t size) = 0;
    virtual void OnFault(LineFault fault) = 0;

protected:
    ~FrameEvents() = default;
};

class FrameReader {
public:
    FrameReader();

    // Takes `size` received bytes; reports every header, frame and fault they complete.
    void Feed(const std::uint8_t* data, std::size_t size, FrameEvents& events);
    // Gives up the frame in progress (its first sync byte is dropped) and searches on.
    void Abandon(FrameEvents& events);

    // True between a frame's header and its end.
    bool InFrame() const { return m_headerReported; }
    // The declared payload length of the frame in progress.
    std::size_t FrameLength() const;
    std::size_t Buffered() const { return m_used; }

private:
    void Scan(FrameEvents& events);
    void Drop(std::size_t n);

    std::vector<std::uint8_t> m_buffer;   // kMaxFrame bytes, allocated once
    std::size_t m_used = 0;
    bool m_headerReported = false;
};

}  // namespace links
