// The library's process-wide state: the registries of live exceptions, the handler manager and
// the steps run when the server the library is compiled into is loaded and unloaded.
#include <algorithm>

#include "Registries.h"
#include "Trace.h"
#include "errorhandling/EventLogHook.h"
#include "errorhandling/Exceptions.h"
#include "errorhandling/LogWindow.h"
#include "errorhandling/ProcessHandlers.h"

namespace QuorvelError {

// ---------------------------------------------------------------------------------------
// Registries

void AddressRegistry::Insert(const void* p) noexcept {
    try {
        std::lock_guard<std::mutex> hold(m_lock);
        m_entries.insert(m_entries.begin(), p);
    } catch (...) {
        // The object stays unregistered.
    }
}

void AddressRegistry::Remove(const void* p) noexcept {
    try {
        std::lock_guard<std::mutex> hold(m_lock);
        m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), p), m_entries.end());
    } catch (...) {
    }
}

bool AddressRegistry::Contains(const void* p) const noexcept {
    try {
        std::lock_guard<std::mutex> hold(m_lock);
        return std::find(m_entries.begin(), m_entries.end(), p) != m_entries.end();
    } catch (...) {
        return false;
    }
}

namespace {

// Storage that is never destroyed: exceptions may still be built and destroyed on other
// threads while static objects are being torn down at exit.
template <class T>
class NoDestroy {
public:
    constexpr NoDestroy() : m_value() {}
    ~NoDestroy() {}
    T& Get() noexcept { return m_value; }

private:
    union {
        T m_value;
    };
};

constinit NoDestroy<AddressRegistry> g_framework;
constinit NoDestroy<AddressRegistry> g_dbc;
constinit NoDestroy<AddressRegistry> g_other;

}  // namespace

AddressRegistry& FrameworkRegistry() noexcept { return g_framework.Get(); }
AddressRegistry& DbcRegistry() noexcept { return g_dbc.Get(); }
AddressRegistry& OtherRegistry() noexcept { return g_other.Get(); }

bool IsSignaturedException(const std::exception* e) noexcept { return FrameworkRegistry().Contains(e); }
bool IsDBCException(const std::exception* e) noexcept { return DbcRegistry().Contains(e); }
bool IsOtherSignaturedException(const void* p) noexcept { return OtherRegistry().Contains(p); }

namespace detail {
void RegisterSignatured(const std::exception* e) noexcept { FrameworkRegistry().Insert(e); }
void UnregisterSignatured(const std::exception* e) noexcept { FrameworkRegistry().Remove(e); }
}  // namespace detail

// ---------------------------------------------------------------------------------------
// Process handlers: nothing process-wide is changed (see ProcessHandlers.h).

void HandlerManager::Install() noexcept {
    std::lock_guard<std::mutex> hold(m_lock);
    m_installed = true;
}

void HandlerManager::Restore() noexcept {
    std::lock_guard<std::mutex> hold(m_lock);
    m_installed = false;
}

bool HandlerManager::Installed() const noexcept {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_installed;
}

namespace {

constinit NoDestroy<HandlerManager> g_handlers;

// The library's one object of the third registry.
const char g_libraryMarker = 0;

// Runs when the server is loaded (static initialisation) and unloaded (static termination).
struct LibraryLifetime {
    LibraryLifetime() noexcept {
        OtherRegistry().Insert(&g_libraryMarker);
        ReadTraceSwitch();
        g_handlers.Get().Install();
        StartLogWindow();
    }
    ~LibraryLifetime() {
        EventLogHook::Instance().Abandon();
        DetachLogWindow();
        g_handlers.Get().Restore();
        OtherRegistry().Remove(&g_libraryMarker);
    }
};

LibraryLifetime g_lifetime;

}  // namespace

HandlerManager& ProcessHandlerManager() noexcept { return g_handlers.Get(); }

}  // namespace QuorvelError
