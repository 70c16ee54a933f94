// The method frame: what a caller receives for each kind of failure, and the object lock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "Trace.h"
#include "errorhandling/MethodFrame.h"

namespace {

using QuorvelError::ECOMError;

// Runs small bodies through the three method frames and checks the HRESULT that reaches the caller
// and the state of the object's lock. A body fails either through the XCHECK macros, which throw
// an ECOMError, or by throwing something else, and the frame turns what it catches into a return
// code. Lock checks go through a second thread, because the thread inside a frame may enter the
// same lock again. The last tests cover the exception's own contents and the trace written to
// stderr.
struct Widget : com::ObjectRoot {};

// Nothing here implements this interface. It exists so that a ComPtr to it can stay null and be
// called through.
struct INothing : IUnknown {
    [[maybe_unused]] static constexpr IID iid = com::MakeGuid("0E1D7D2C-8A0B-4B7F-9C55-3C7F1E2D4A10");
    virtual HRESULT Poke() = 0;
};

// True when another thread can take the object's lock at this moment.
bool LockFreeForOthers(Widget& w) {
    bool free = false;
    std::thread other([&] {
        free = w.ObjectLock().TryEnter();
        if (free) w.ObjectLock().Leave();
    });
    other.join();
    return free;
}

enum class Frame { Full, CatchAll, NoLock };

// Lets one table drive all three frames. The object is not used for NoLock, which takes only the
// body.
HRESULT RunIn(Frame frame, Widget* w, const std::function<HRESULT()>& body) {
    switch (frame) {
        case Frame::Full: return QuorvelError::MethodFrame(w, body);
        case Frame::CatchAll: return QuorvelError::MethodFrameCatchAll(w, body);
        case Frame::NoLock: return QuorvelError::MethodFrameNoLock(body);
    }
    // Reached only for a value outside the enumerators; each case above returns.
    return E_FAIL;
}

struct FrameCase {
    const char* name;
    Frame frame;
    // Type-erased so that lambdas with and without captures fit in one table.
    std::function<HRESULT()> body;
    HRESULT expected;
};

const LONG kCount = 3;

HRESULT CheckKey(LONG lItemKey) {
    // Keys run from 0 to kCount - 1: 2 passes, while 3 and -1 throw with E_INVALIDARG and the
    // return below is not reached.
    XCHECK_COND(lItemKey >= 0 && lItemKey < kCount, E_INVALIDARG);
    return S_OK;
}

TEST(MethodFrame, WhatTheCallerReceives) {
    // Declared before the table because several bodies capture it by reference.
    com::ComPtr<INothing> nothing;
    // The full and the lock-free frame keep the code of an ECOMError and turn any other exception
    // tried here into E_UNEXPECTED, even a ComError that carries E_OUTOFMEMORY. The catch-all
    // frame gives E_UNEXPECTED for an ECOMError as well, so there a key of 3 no longer comes back
    // as E_INVALIDARG.
    const FrameCase cases[] = {
        {"success", Frame::Full, [] { return S_OK; }, S_OK},
        {"S_FALSE passes a check and the body goes on", Frame::Full,
         [] {
             // S_FALSE is a success code, so the check returns and the next line decides the
             // result.
             XCHECK_HR(S_FALSE);
             return MakeHResult(0x00000002);
         },
         MakeHResult(0x00000002)},
        {"a body's own success code", Frame::Full, [] { return S_FALSE; }, S_FALSE},
        {"0xC5000008 comes back unchanged", Frame::Full,
         [] { return XCHECK_HR(MakeHResult(0xC5000008)); }, MakeHResult(0xC5000008)},
        {"E_FAIL comes back unchanged", Frame::Full, [] { return XCHECK_HR(E_FAIL); }, E_FAIL},
        {"a key equal to the count", Frame::Full, [] { return CheckKey(kCount); }, E_INVALIDARG},
        {"the last valid key", Frame::Full, [] { return CheckKey(kCount - 1); }, S_OK},
        {"a negative key", Frame::Full, [] { return CheckKey(-1); }, E_INVALIDARG},
        {"a condition with a code of its own", Frame::Full,
         [] {
             XCHECK_COND(false, MakeHResult(0xC5000009));
             return S_OK;
         },
         MakeHResult(0xC5000009)},
        {"an ECOMError thrown from deeper code", Frame::Full,
         []() -> HRESULT { throw ECOMError(MakeHResult(0xC500000A)); }, MakeHResult(0xC500000A)},
        {"a std::exception", Frame::Full, []() -> HRESULT { throw std::runtime_error("boom"); }, E_UNEXPECTED},
        {"exhausted memory", Frame::Full, []() -> HRESULT { throw std::bad_alloc(); }, E_UNEXPECTED},
        {"an object outside the standard family", Frame::Full, []() -> HRESULT { throw 42; }, E_UNEXPECTED},
        {"a call through a null ComPtr", Frame::Full, [&] { return nothing->Poke(); }, E_UNEXPECTED},
        {"the runtime's error with a code of its own", Frame::Full,
         []() -> HRESULT { throw com::ComError(E_OUTOFMEMORY); }, E_UNEXPECTED},
        {"catch-all: an ECOMError", Frame::CatchAll, [] { return XCHECK_HR(MakeHResult(0xC5000008)); },
         E_UNEXPECTED},
        {"catch-all: a key check", Frame::CatchAll, [] { return CheckKey(kCount); }, E_UNEXPECTED},
        {"catch-all: a null ComPtr", Frame::CatchAll, [&] { return nothing->Poke(); }, E_UNEXPECTED},
        {"catch-all: success", Frame::CatchAll, [] { return S_OK; }, S_OK},
        {"no lock: an ECOMError", Frame::NoLock, [] { return XCHECK_HR(E_ACCESSDENIED); }, E_ACCESSDENIED},
        {"no lock: a null ComPtr", Frame::NoLock, [&] { return nothing->Poke(); }, E_UNEXPECTED},
        {"no lock: a std::exception", Frame::NoLock, []() -> HRESULT { throw std::logic_error("x"); },
         E_UNEXPECTED},
    };
    for (const FrameCase& c : cases) {
        // A new object for each case, so a lock left held by one case cannot disturb the next.
        Widget w;
        EXPECT_EQ(RunIn(c.frame, &w, c.body), c.expected) << c.name;
        EXPECT_TRUE(LockFreeForOthers(w)) << c.name << ": the lock must be free after the call";
    }
}

TEST(MethodFrame, BodyReturningNothingGivesSOk) {
    Widget w;
    bool ran = false;
    // The lambda returns void; the frame accepts that and supplies S_OK itself.
    EXPECT_EQ(QuorvelError::MethodFrame(&w, [&] { ran = true; }), S_OK);
    EXPECT_TRUE(ran);
}

TEST(MethodFrame, FailedCheckStopsTheBody) {
    Widget w;
    bool after = false;
    EXPECT_EQ(QuorvelError::MethodFrame(&w, [&] {
                  // The check leaves by an exception, so the assignment below must not run.
                  XCHECK_HR(E_FAIL);
                  after = true;
              }),
              E_FAIL);
    EXPECT_FALSE(after);
}

TEST(MethodFrame, LockIsHeldForTheWholeBody) {
    Widget w;
    bool freeInside = true;
    EXPECT_EQ(QuorvelError::MethodFrame(&w, [&] { freeInside = LockFreeForOthers(w); }), S_OK);
    EXPECT_FALSE(freeInside);
    EXPECT_EQ(QuorvelError::MethodFrameCatchAll(&w, [&] { freeInside = LockFreeForOthers(w); }), S_OK);
    EXPECT_FALSE(freeInside);
    // The flag is false from the previous frame, so finding it true also proves that this body
    // ran.
    EXPECT_EQ(QuorvelError::MethodFrameNoLock([&] { freeInside = LockFreeForOthers(w); }), S_OK);
    EXPECT_TRUE(freeInside);
}

TEST(MethodFrame, AnotherThreadEntersAfterAFailure) {
    Widget w;
    EXPECT_EQ(QuorvelError::MethodFrame(&w, [] { XCHECK_HR(E_FAIL); }), E_FAIL);
    // Starts with a value the body cannot give, so an unchanged result would show. If the failed
    // call had kept the lock, the second thread would block and the join below would not return.
    HRESULT second = E_FAIL;
    std::thread other([&] { second = QuorvelError::MethodFrame(&w, [] { return S_FALSE; }); });
    other.join();
    EXPECT_EQ(second, S_FALSE);
}

TEST(MethodFrame, ReentrantOnOneThread) {
    Widget w;
    auto inner = [&] { return QuorvelError::MethodFrame(&w, [] { return S_FALSE; }); };
    HRESULT innerResult = E_FAIL;
    // The outer frame gives S_OK although the inner one gave S_FALSE, because the outer lambda
    // returns nothing and only stores the inner code.
    EXPECT_EQ(QuorvelError::MethodFrame(&w, [&] { innerResult = XCHECK_HR(inner()); }), S_OK);
    EXPECT_EQ(innerResult, S_FALSE);
    // A failure in the inner call reaches the outer caller unchanged.
    auto failingInner = [&] { return QuorvelError::MethodFrame(&w, [] { XCHECK_HR(E_ACCESSDENIED); }); };
    // The code crosses two frames: the inner one catches the exception and returns E_ACCESSDENIED,
    // the check throws again with that code, and the outer frame returns it.
    EXPECT_EQ(QuorvelError::MethodFrame(&w, [&] { XCHECK_HR(failingInner()); }), E_ACCESSDENIED);
    EXPECT_TRUE(LockFreeForOthers(w));
}

TEST(MethodFrame, NullObjectTakesNoLock) {
    EXPECT_EQ(QuorvelError::MethodFrame(nullptr, [] { return S_FALSE; }), S_FALSE);
    // The guard is also built and destroyed on null directly; the test passes if neither step
    // touches an object.
    QuorvelError::ObjectLockGuard guard(nullptr);
}

TEST(MethodFrame, CheckGivesBackPassingCodes) {
    EXPECT_EQ(XCHECK_HR(S_OK), S_OK);
    EXPECT_EQ(XCHECK_HR(S_FALSE), S_FALSE);
}

TEST(MethodFrame, ThrownExceptionCarriesCodeAndText) {
    try {
        XCHECK_HR(MakeHResult(0xC5000009));
        // Reached only when the check above does not throw.
        FAIL() << "no exception";
    } catch (const ECOMError& e) {
        EXPECT_EQ(e.GetHResult(), MakeHResult(0xC5000009));
        // The text belongs to the code: the check was given nothing but the number.
        EXPECT_EQ(e.GetMessage(), "Le fichier est utilisé par une autre application.");
    }
}

// With the trace switch off (the default) a failure writes nothing; switched on, the record
// names the failed expression, the file and the line.
TEST(MethodFrame, TraceOutput) {
    Widget w;
    ::unsetenv("OLTS_ERROR_TRACE");
    // Call this after every change of the variable in this test, so that the switch matches the
    // environment before the next failure.
    QuorvelError::ReadTraceSwitch();
    testing::internal::CaptureStderr();
    EXPECT_EQ(QuorvelError::MethodFrame(&w, [] { return CheckKey(kCount); }), E_INVALIDARG);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ::setenv("OLTS_ERROR_TRACE", "1", 1);
    QuorvelError::ReadTraceSwitch();
    testing::internal::CaptureStderr();
    // The trace must name the line of the check, so this line and the lambda have to stay directly
    // next to each other.
    const int line = __LINE__ + 1;
    auto body = [] { XCHECK_COND(kCount < 0, MakeHResult(0xC5000001)); };
    EXPECT_EQ(QuorvelError::MethodFrame(&w, body), MakeHResult(0xC5000001));
    const std::string out = testing::internal::GetCapturedStderr();
    ::unsetenv("OLTS_ERROR_TRACE");
    // The switch goes back to off before the comparisons, so later tests run without a trace.
    QuorvelError::ReadTraceSwitch();
    EXPECT_NE(out.find("'kCount < 0' failed at file='"), std::string::npos) << out;
    EXPECT_NE(out.find("line=" + std::to_string(line)), std::string::npos) << out;
    EXPECT_NE(out.find(" EXCEPTION LOG (CBaseException-derived):"), std::string::npos) << out;
    EXPECT_NE(out.find("\tError Code = 0xC5000001"), std::string::npos) << out;
    EXPECT_NE(out.find("\tError Message = 'Fichier de type inconnu.'"), std::string::npos) << out;
    EXPECT_NE(out.find("\tDevelopper's comment = 'kCount < 0'"), std::string::npos) << out;
    EXPECT_NE(out.find("methodframe_test.cpp"), std::string::npos) << out;
}

}  // namespace
