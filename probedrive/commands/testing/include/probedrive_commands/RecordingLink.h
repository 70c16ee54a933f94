// A ModuleLink for tests: it records every frame sent and answers from a queue of scripted
// replies, in order, one for each command that expects a reply.
//
//   RecordingLink link;
//   link.QueueReply({0x02, 0x00, 0x03});
//   CmdGetFiberType(link, 0x0002, echo, types);
//   EXPECT_EQ(link.sent[0].bytes, (Bytes{0x9E, 0x02, 0x00}));
//
// A command that expects a reply when none is queued fails as a silent module would
// (com::ComError with kSilentModule). FailNext makes the next transaction fail with a given
// HRESULT before anything is recorded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "com/ptr.h"
#include "probedrive_commands/ModuleLink.h"

namespace probedrive::testing {

using Bytes = std::vector<std::uint8_t>;

class RecordingLink : public ModuleLink {
public:
    struct Sent {
        Bytes bytes;
        bool replyExpected;
    };

    static constexpr HRESULT kSilentModule = MakeHResult(0x800705B4);  // a time-out

    std::vector<Sent> sent;
    std::deque<Bytes> replies;
    std::vector<std::string> traces;
    HRESULT failNext = S_OK;

    void QueueReply(Bytes reply) { replies.push_back(std::move(reply)); }
    void FailNext(HRESULT hr) { failNext = hr; }

    void LinkTransact(const CommandFrame& command, CommandFrame& reply, bool replyExpected) override {
        if (FAILED(failNext)) {
            const HRESULT hr = failNext;
            failNext = S_OK;
            throw com::ComError(hr);
        }
        const ByteSpan bytes = command.Bytes();
        sent.push_back({Bytes(bytes.begin(), bytes.end()), replyExpected});
        if (!replyExpected) return;
        if (replies.empty()) throw com::ComError(kSilentModule);
        const Bytes next = std::move(replies.front());
        replies.pop_front();
        const std::size_t size = std::min<std::size_t>(next.size(), reply.Capacity());
        std::copy_n(next.begin(), size, reply.Data());
        reply.SetSize(static_cast<std::uint32_t>(size));
    }

    void Trace(std::string_view text) override { traces.emplace_back(text); }
    void TraceBanner(std::string& text) override { text = "banner"; }
};

}  // namespace probedrive::testing
