// The process handlers of the library.
//
// A server library must not change how its host program allocates memory or terminates, so
// on this platform the library installs no process-wide handler: no new handler (exhausted
// memory stays std::bad_alloc, which a method frame turns into E_UNEXPECTED), no terminate
// handler, no signal handler for machine faults (they keep the host's behaviour). The manager
// keeps its bookkeeping (installed at load, restored at unload) so the load and unload steps
// keep their order.
#pragma once

#include <mutex>

namespace QuorvelError {

class HandlerManager {
public:
    constexpr HandlerManager() = default;
    void Install() noexcept;
    void Restore() noexcept;
    bool Installed() const noexcept;

private:
    mutable std::mutex m_lock;
    bool m_installed = false;
};

// The manager of the server this library is compiled into.
HandlerManager& ProcessHandlerManager() noexcept;

inline void InstallErrorHandlers(HandlerManager& m) noexcept { m.Install(); }
inline void RestoreErrorHandlers(HandlerManager& m) noexcept { m.Restore(); }

}  // namespace QuorvelError
