// The link face of an instrument: what a command builder needs to reach the module.
#pragma once

#include <string>
#include <string_view>

#include "probedrive_commands/CommandFrame.h"

namespace probedrive {

class ModuleLink {
public:
    virtual ~ModuleLink() = default;

    // Sends the command frame's Size() bytes. When a reply is expected, receives one reply
    // message of at most reply.Capacity() bytes into the reply frame from position 0 and sets
    // its Size() to the bytes received; without one the reply frame is not touched. A failure
    // of the link throws (a COM error carrying the transport's HRESULT) and passes unchanged
    // through the builder to the member that called it.
    virtual void LinkTransact(const CommandFrame& command, CommandFrame& reply, bool replyExpected) = 0;

    // Hands a text to the owner's trace hook.
    virtual void Trace(std::string_view text) = 0;

    // Fills the text with a date and time banner from the local clock.
    virtual void TraceBanner(std::string& text) = 0;
};

}  // namespace probedrive
