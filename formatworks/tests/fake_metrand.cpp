// A unit converter for tests: the real Metrand, registered under Metrand's class identifier
// in a test registry, that fails its n-th conversion or name (counted over the whole process)
// with a chosen HRESULT. The test drives it through the two exported functions below.
#include <atomic>

#include "Metrand.h"
#include "com/module.h"

namespace {

std::atomic<long> g_calls{0};
std::atomic<long> g_failAt{0};
std::atomic<HRESULT> g_failure{E_FAIL};

bool FailsNow() { return ++g_calls == g_failAt.load(); }

class CFakeMetrand : public unitconverter::CMetrand {
public:
    HRESULT Convert(DOUBLE value, LONG from, LONG to, DOUBLE* result) override {
        return FailsNow() ? g_failure.load() : CMetrand::Convert(value, from, to, result);
    }
    HRESULT NameFromUnit(LONG unit, BSTR* name) override {
        return FailsNow() ? g_failure.load() : CMetrand::NameFromUnit(unit, name);
    }
};

const com::ClassEntry kClasses[] = {
    com::ClassEntry::Of<CFakeMetrand>(CLSID_Metrand, kMetrandProgId, kMetrandVersionedProgId, "Metrand Class"),
};

}  // namespace

// Restarts the count; the n-th call from now fails with `failure` (0: none fails).
COM_EXPORT void FakeMetrandFailAt(long n, HRESULT failure) {
    g_failure = failure;
    g_failAt = n;
    g_calls = 0;
}
// The calls since the last FakeMetrandFailAt.
COM_EXPORT long FakeMetrandCalls() { return g_calls.load(); }

COM_SERVER_MODULE(kClasses, LIBID_MetrandLib, "MetrandLib", "1.0")
