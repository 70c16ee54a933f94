/*
 * Turns payloads into checked frames and recovers such frames from a byte stream that may start
 * mid-frame or carry noise. Feed copies input into a buffer one maximum frame long and runs Scan
 * after each copy; Scan reports through FrameEvents and removes what it has judged through Drop.
 * Once Scan returns, the buffer is empty or starts with a possible frame that is still incomplete.
 */
#include "LinkFrame.h"

#include <algorithm>
#include <cstring>

#include "system/crc16.h"

namespace links {

void EncodeFrame(std::uint8_t kind, std::uint8_t sequence, const std::uint8_t* payload, std::size_t size,
                 std::vector<std::uint8_t>& out) {
    // Offsets count from the old end of `out`, so frames already queued there stay intact.
    const std::size_t start = out.size();
    out.resize(start + kHeaderSize + size + kCheckSize);
    std::uint8_t* f = out.data() + start;
    f[0] = kSync0;
    f[1] = kSync1;
    f[2] = kind;
    f[3] = sequence;
    // Low byte first: a size of 300 (0x012C) is stored as 2C 01.
    f[4] = static_cast<std::uint8_t>(size);
    f[5] = static_cast<std::uint8_t>(size >> 8);
    if (size) std::memcpy(f + kHeaderSize, payload, size);
    // The check covers kind, sequence, length and payload, but not the sync bytes; Scan must use
    // the same range.
    const std::uint16_t crc = sys::Crc16Ccitt(f + 2, kHeaderSize - 2 + size);
    f[kHeaderSize + size] = static_cast<std::uint8_t>(crc);
    f[kHeaderSize + size + 1] = static_cast<std::uint8_t>(crc >> 8);
}

FrameReader::FrameReader() : m_buffer(kMaxFrame) {}

std::size_t FrameReader::FrameLength() const {
    return m_used >= kHeaderSize ? std::size_t(m_buffer[4]) | (std::size_t(m_buffer[5]) << 8) : 0;
}

void FrameReader::Drop(std::size_t n) {
    n = std::min(n, m_used);
    std::memmove(m_buffer.data(), m_buffer.data() + n, m_used - n);
    m_used -= n;
    // Whatever now leads the buffer is a new candidate, whose header must be reported afresh.
    m_headerReported = false;
}

void FrameReader::Feed(const std::uint8_t* data, std::size_t size, FrameEvents& events) {
    while (size) {
        // The scan always leaves less than a whole frame behind, so there is room.
        const std::size_t n = std::min(size, m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, data, n);
        m_used += n;
        data += n;
        size -= n;
        Scan(events);
    }
}

void FrameReader::Abandon(FrameEvents& events) {
    if (!m_used) return;
    Drop(1);
    events.OnFault(LineFault::Abandoned);
    Scan(events);
}

void FrameReader::Scan(FrameEvents& events) {
    const std::uint8_t* b = m_buffer.data();
    while (m_used) {
        if (b[0] != kSync0 || (m_used >= 2 && b[1] != kSync1)) {
            const auto* next = static_cast<const std::uint8_t*>(std::memchr(b + 1, kSync0, m_used - 1));
            Drop(next ? static_cast<std::size_t>(next - b) : m_used);
            events.OnFault(LineFault::Garbage);
            continue;
        }
        if (m_used < kHeaderSize) return;
        const std::size_t length = FrameLength();
        if (length > kMaxPayload) {
            Drop(1);
            events.OnFault(LineFault::Oversized);
            continue;
        }
        if (!m_headerReported) {
            m_headerReported = true;
            events.OnHeader(b[2], b[3], length);
        }
        const std::size_t whole = kHeaderSize + length + kCheckSize;
        if (m_used < whole) return;
        const std::uint16_t crc = sys::Crc16Ccitt(b + 2, kHeaderSize - 2 + length);
        const std::uint16_t sent = static_cast<std::uint16_t>(b[kHeaderSize + length] | (b[kHeaderSize + length + 1] << 8));
        if (crc != sent) {
            // Only one byte goes, because a false sync may have swallowed the start of a genuine
            // frame.
            Drop(1);
            events.OnFault(LineFault::BadCheck);
            continue;
        }
        events.OnFrame(b[2], b[3], b + kHeaderSize, length);
        // Dropping waits until OnFrame returns, since its payload points into this buffer.
        Drop(whole);
    }
}

}  // namespace links
