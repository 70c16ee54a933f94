/*
 * Checks positions in a frame against its current size, and growth of the fixed frame against its
 * capacity. A breach throws CommandError with E_INVALIDARG before anything is changed.
 */
#include "probedrive_commands/CommandFrame.h"

#include "probedrive_commands/CommandError.h"

namespace probedrive {

void CommandFrame::Append(std::uint8_t byte) {
    if (m_size >= kCapacity) throw CommandError(E_INVALIDARG, "A command frame holds at most 1000 bytes.");
    m_data[m_size++] = byte;
}

std::uint8_t& CommandFrame::ByteAt(std::uint32_t index) {
    if (index >= m_size) throw CommandError(E_INVALIDARG, "A frame position past its bytes was asked for.");
    return m_data[index];
}

std::uint8_t CommandFrame::ByteAt(std::uint32_t index) const {
    // The cast lets both overloads share one bounds check. It changes nothing, since the other
    // overload only compares the index and returns a reference.
    return const_cast<CommandFrame&>(*this).ByteAt(index);
}

void CommandFrame::SetSize(std::uint32_t size) {
    if (size > kCapacity) throw CommandError(E_INVALIDARG, "A command frame holds at most 1000 bytes.");
    m_size = size;
}

std::uint8_t& GrowableCommandFrame::ByteAt(std::uint32_t index) {
    if (index >= m_bytes.size()) throw CommandError(E_INVALIDARG, "A frame position past its bytes was asked for.");
    return m_bytes[index];
}

std::uint8_t GrowableCommandFrame::ByteAt(std::uint32_t index) const {
    return const_cast<GrowableCommandFrame&>(*this).ByteAt(index);
}

}  // namespace probedrive
