// Fuzz target of the reply decoding: the input's first two bytes are the channel mask a mask
// getter is sent with (low byte first), the rest is the reply the module sends back. Every row
// of the command table that awaits a reply decodes it. A row must either take the reply whole
// or refuse it with the module-error code, exactly as ReplyIsWhole judges it; the sanitizers
// catch any read past the bytes received.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "probedrive_commands/CommandHarness.h"

namespace {

using namespace probedrive;

// Hands the same reply to every command.
class ReplayLink : public ModuleLink {
public:
    explicit ReplayLink(ByteSpan reply) : m_reply(reply) {}
    void LinkTransact(const CommandFrame&, CommandFrame& reply, bool replyExpected) override {
        if (!replyExpected) return;
        std::memcpy(reply.Data(), m_reply.data(), m_reply.size());
        reply.SetSize(static_cast<std::uint32_t>(m_reply.size()));
    }
    void Trace(std::string_view) override {}
    void TraceBanner(std::string&) override {}

private:
    ByteSpan m_reply;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint16_t mask = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    ByteSpan reply(data + 2, size - 2);
    if (reply.size() > CommandFrame::kCapacity) reply = reply.first(CommandFrame::kCapacity);
    ReplayLink link(reply);

    probedrive::testing::ForEachCommand([&]<CommandId Id>() {
        if constexpr (SpecOf(Id).ReplyExpected()) {
            probedrive::testing::CommandCall<Id> call;
            call.SetMask(mask);
            const bool whole = ReplyIsWhole(SpecOf(Id), call.Mask(), reply);
            try {
                call.Call(link);
                if (!whole) __builtin_trap();
            } catch (const CommandError& e) {
                if (whole || e.Error() != kModuleErrorHResult) __builtin_trap();
            }
        }
    });
    return 0;
}
