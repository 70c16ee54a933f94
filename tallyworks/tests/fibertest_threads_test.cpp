// Fibre tests used from several threads at once: each call holds the object's lock (re-entrant:
// the derived values and Clone call back into the same object), and Copy reads its source before
// it takes its own lock, so two fibre tests copied into each other never deadlock. Also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fibertest_support.h"

namespace {

using namespace fibertest;

constexpr int kRounds = 300;

bool Expected(HRESULT hr) { return hr == S_OK || hr == E_INVALIDARG || hr == kDataNotValid || hr == 7; }

void AddFullRecord(const Fiber& f, double wavelength, LONG direction) {
    LONG k = -1;
    ASSERT_EQ(f.result->CreateNewResult(&k), S_OK);
    // Another thread may remove records meanwhile: a key may have gone.
    for (HRESULT hr : {f.result->put_SourceWavelength(k, wavelength), f.result->put_DisplayWavelength(k, wavelength),
                       f.result->put_Direction(k, direction), f.result->SetGroupDelayResult(k, 1e-9 * k, T, T),
                       f.result->SetInsertionLossBisweepResult(k, 1e-3, 5e-4, 1.0, T, T),
                       f.result->SetOrlBisweepResult(k, 0.5, 1e-3, 1e-5, 1.0, T, T)})
        EXPECT_TRUE(hr == S_OK || hr == E_INVALIDARG) << std::hex << hr;
}

// One thread writes records and reads derived values (which re-enter the object), another reads
// lists, computes the dispersion, clones, copies out of it and flips attributes.
TEST(FiberTestThreads, TwoThreadsOnOneFiberTest) {
    Fiber f = Fiber::Create();
    ASSERT_EQ(f.test->put_Type(ETYPE_BISWEEP_TEST), S_OK);
    ASSERT_EQ(f.test->put_CyclesPerBurst(2), S_OK);
    ASSERT_EQ(f.test->put_BurstPerFrame(1), S_OK);
    std::atomic<bool> done{false};

    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            AddFullRecord(f, 1.31e-6 + 1e-8 * (i % 7), i % 2);
            double d = 0;
            VARIANT_BOOL b = 0;
            const LONG k = f.Count() - 1;
            EXPECT_TRUE(Expected(f.result->get_Orl(k, &d)));
            EXPECT_TRUE(Expected(f.result->get_OrlMaxReached(k, &b)));
            EXPECT_TRUE(Expected(f.result->get_InsertionLoss(k, &d)));
            if (i % 5 == 4) {
                EXPECT_EQ(f.result->SortResult(), S_OK);
            }
            if (f.Count() > 12) {
                EXPECT_TRUE(Expected(f.result->RemoveResult(0)));
            }
        }
        done = true;
    });
    std::thread reader([&] {
        Fiber other = Fiber::Create();
        int round = 0;
        while (!done || round < 10) {
            ++round;
            SAFEARRAY* list = nullptr;
            EXPECT_EQ(f.test->ListOfWavelengths(&list), S_OK);
            SafeArrayDestroy(list);
            double l0 = 0, s0 = 0, length = 0, cd = 0;
            EXPECT_TRUE(Expected(f.test->GetChromaticalDispertionAt1550(&l0, &s0, &length, &cd)));
            EXPECT_EQ(f.test->GetMeanIlResults(&cd), S_OK);
            com::ComPtr<IFiberTest> clone;
            EXPECT_EQ(f.test->Clone(&clone), S_OK);
            // A record removed while Copy reads the source fails the copy (E_INVALIDARG), which
            // then changes nothing.
            EXPECT_TRUE(Expected(other.test->Copy(f.test.Get())));
            VARIANT_BOOL b = 0;
            EXPECT_EQ(f.test->get_HasLength(&b), S_OK);
            EXPECT_EQ(f.test->put_RequestedTest(round), S_OK);
            EXPECT_EQ(f.test->IsModified(&b), S_OK);
        }
    });
    writer.join();
    reader.join();
    EXPECT_LE(f.Count(), 13);
    EXPECT_GE(f.Count(), 1);
}

// Two fibre tests copied into each other from two threads at once (and cloned meanwhile): every
// call returns, and each ends up a copy of a state the other had.
TEST(FiberTestThreads, TwoFiberTestsCopiedIntoEachOther) {
    Fiber a = Fiber::Create();
    Fiber b = Fiber::Create();
    for (int i = 0; i < 4; ++i) {
        AddFullRecord(a, 1.31e-6, i % 2);
        AddFullRecord(b, 1.55e-6, i % 2);
    }
    ASSERT_EQ(a.test->put_FiberId(com::Bstr(u"A")), S_OK);
    ASSERT_EQ(b.test->put_FiberId(com::Bstr(u"B")), S_OK);
    auto copier = [](const Fiber& target, const Fiber& source) {
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_EQ(target.test->Copy(source.test.Get()), S_OK);
            com::ComPtr<IFiberTest> clone;
            EXPECT_EQ(source.test->Clone(&clone), S_OK);
        }
    };
    std::thread ab(copier, std::cref(a), std::cref(b));
    std::thread ba(copier, std::cref(b), std::cref(a));
    ab.join();
    ba.join();
    for (const Fiber* f : {&a, &b}) {
        EXPECT_EQ(f->Count(), 4);
        com::Bstr id;
        ASSERT_EQ(f->test->get_FiberId(&id), S_OK);
        EXPECT_TRUE(id.View() == u"A" || id.View() == u"B");
    }
}

}  // namespace
