// The frame every interface method of a server object runs in: it holds the object's lock
// for the whole call, turns each failed check into a thrown ECOMError and, at its end, turns
// whatever was thrown into the HRESULT the caller receives. No error information is posted.
//
//   HRESULT CCable::RemoveFiberTest(LONG position) {
//       return QuorvelError::MethodFrame(this, [&] {
//           XCHECK_COND(position >= 1 && position <= Count(), E_INVALIDARG);
//           XCHECK_HR(m_pChild->DoSomething());
//       });
//   }
//
// The body may return nothing (the method returns S_OK) or an HRESULT of its own (S_FALSE).
//
//   frame                  lock  an ECOMError gives   anything else
//   MethodFrame            held  its HRESULT          E_UNEXPECTED
//   MethodFrameCatchAll    held  E_UNEXPECTED         E_UNEXPECTED
//   MethodFrameNoLock      -     its HRESULT          E_UNEXPECTED
//
// The plain property accessors (lock only) use MethodFrame too, and methods that take no lock
// (FinalConstruct included) use MethodFrameNoLock, so that nothing ever escapes a method.
// "Anything else" includes the runtime's com::ComError, which a call through a null com::ComPtr
// raises with E_POINTER: a caller receives E_UNEXPECTED for it, never that code. A method that
// refuses a null argument of its own with E_POINTER does so with a check (XCHECK_COND) or a
// return, before the body runs.
#pragma once

#include <type_traits>
#include <utility>

#include "com/object.h"
#include "com/ptr.h"
#include "com/types.h"
#include "errorhandling/Exceptions.h"

namespace QuorvelError {

// Holds an object's lock for its lifetime; a null object means no locking. Re-entrant on the
// owning thread, as the object lock is.
class ObjectLockGuard {
public:
    explicit ObjectLockGuard(com::ObjectRoot* object) : m_object(object) {
        if (m_object) {
            m_object->Lock();
            m_owns = true;
        }
    }
    virtual ~ObjectLockGuard() {
        if (m_object && m_owns) m_object->Unlock();
    }
    ObjectLockGuard(const ObjectLockGuard&) = delete;
    ObjectLockGuard& operator=(const ObjectLockGuard&) = delete;

private:
    com::ObjectRoot* m_object;
    bool m_owns = false;
};

namespace detail {
// Builds the ECOMError of a failed check (its text looked up at once) and the trace record of
// the failure, then throws a copy of the exception.
[[noreturn]] void RaiseCheckFailure(const char* expression, HRESULT hr, const char* file, int line);

template <class Body>
HRESULT RunBody(Body& body) {
    using Result = std::invoke_result_t<Body&>;
    static_assert(std::is_void_v<Result> || std::is_same_v<std::remove_cvref_t<Result>, HRESULT>,
                  "a method body returns nothing or an HRESULT");
    if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
        body();
        return S_OK;
    } else {
        return static_cast<HRESULT>(body());
    }
}
}  // namespace detail

// The check of an inner call's HRESULT: a negative value throws ECOMError with that value;
// zero and positive values (S_FALSE included) pass and are returned.
inline HRESULT CheckHResult(const char* expression, HRESULT hr, const char* file, int line) {
    if (FAILED(hr)) detail::RaiseCheckFailure(expression, hr, file, line);
    return hr;
}

// The precondition check: a false condition throws ECOMError with the given code.
inline void CheckCondition(const char* expression, bool condition, HRESULT hr, const char* file, int line) {
    if (!condition) detail::RaiseCheckFailure(expression, hr, file, line);
}

// The full frame (and the lock-only accessors).
template <class Body>
HRESULT MethodFrame(com::ObjectRoot* object, Body&& body) noexcept {
    try {
        ObjectLockGuard guard(object);
        return detail::RunBody(body);
    } catch (const ECOMError& e) {
        return e.GetHResult();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Lock held; every failure, an ECOMError included, gives E_UNEXPECTED.
template <class Body>
HRESULT MethodFrameCatchAll(com::ObjectRoot* object, Body&& body) noexcept {
    try {
        ObjectLockGuard guard(object);
        return detail::RunBody(body);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// No lock; the catch clauses of the full frame.
template <class Body>
HRESULT MethodFrameNoLock(Body&& body) noexcept {
    return MethodFrame(nullptr, std::forward<Body>(body));
}

}  // namespace QuorvelError

// Checks with the text of the checked expression, the source file and the line.
#define XCHECK_HR(expr) ::QuorvelError::CheckHResult(#expr, (expr), __FILE__, __LINE__)
#define XCHECK_COND(cond, hr) \
    ::QuorvelError::CheckCondition(#cond, static_cast<bool>(cond), (hr), __FILE__, __LINE__)
