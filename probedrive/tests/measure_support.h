// Pieces of the tests of the measurements: a virtual clock for the driver's pauses, a timeline
// of the commands the module received on that clock, reply builders, and a connected driver.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <condition_variable>
#include <cstring>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>

#include "AcquisitionEngine.h"
#include "driver_support.h"

namespace pdtest {

// The driver's pauses on a clock of the test. Running freely, a pause returns at once and moves
// the clock on by its length. Stepped, a pause waits until the test moves the clock past its end
// (Step, Advance), so a test walks the polling thread's ticks one by one and knows what happened
// at which time.
class VirtualClock : public std::enable_shared_from_this<VirtualClock> {
public:
    explicit VirtualClock(bool stepped = false) : m_stepped(stepped) {}

    probedrive::PauseFunction Function() {
        std::weak_ptr<VirtualClock> weak = weak_from_this();
        return [weak](std::uint32_t ms, sys::Event& cancel) {
            auto clock = weak.lock();
            return clock ? clock->Pause(ms, cancel) : !cancel.IsSet();
        };
    }

    void SetStepped(bool stepped) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stepped = stepped;
        m_changed.notify_all();
    }
    std::uint64_t Now() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_now;
    }
    // Every pause so far: its length.
    std::vector<std::uint32_t> Pauses() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pauses;
    }
    // Waits (real time) until a pause is pending.
    bool WaitForPause(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return PendingLocked(); });
    }
    // Moves the clock to the end of the earliest pending pause (waiting for one first).
    bool Step() {
        if (!WaitForPause()) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_now = *m_deadlines.upper_bound(m_now);
        m_changed.notify_all();
        return true;
    }
    void Advance(std::uint32_t ms) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_now += ms;
        m_changed.notify_all();
    }
    // Lets every pause pass at once from now on (a test's end, so that nothing waits).
    void Release() { SetStepped(false); }

private:
    bool PendingLocked() const { return m_deadlines.upper_bound(m_now) != m_deadlines.end(); }

    bool Pause(std::uint32_t ms, sys::Event& cancel) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_pauses.push_back(ms);
        if (!m_stepped) {
            m_now += ms;
            return !cancel.IsSet();
        }
        const std::uint64_t deadline = m_now + ms;
        const auto entry = m_deadlines.insert(deadline);
        m_changed.notify_all();
        while (m_stepped && m_now < deadline && !cancel.IsSet())
            m_changed.wait_for(lock, std::chrono::milliseconds(1));
        if (m_now < deadline) m_now = deadline;
        m_deadlines.erase(entry);
        m_changed.notify_all();
        return !cancel.IsSet();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stepped;
    std::uint64_t m_now = 0;
    std::multiset<std::uint64_t> m_deadlines;
    std::vector<std::uint32_t> m_pauses;
};

inline std::string HexBytes(const Bytes& bytes) {
    std::string text;
    for (auto b : bytes) text += Hex(b);
    return text;
}

inline std::uint32_t BitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }
inline float FloatOfBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// The float at a byte offset of a sent command.
inline float FloatAt(const Bytes& command, std::size_t offset) {
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = u << 8 | command.at(offset + static_cast<std::size_t>(i));
    return FloatOfBits(u);
}

// A mask getter's reply: the echoed mask, then `value` for every bit of it.
inline Bytes MaskReplyOf(const Bytes& command, std::size_t codeLength, const std::function<void(Bytes&)>& value) {
    const std::uint16_t mask = static_cast<std::uint16_t>(command.at(codeLength) | command.at(codeLength + 1) << 8);
    Bytes reply;
    PutWord(reply, mask);
    for (int bit = 0; bit < 16; ++bit)
        if (mask & (1u << bit)) value(reply);
    return reply;
}

inline Bytes FloatsReply(std::initializer_list<float> values) {
    Bytes reply;
    for (float v : values) PutFloat(reply, v);
    return reply;
}

// The commands a module received, each with the virtual time it arrived at: "500 b9".
class Timeline {
public:
    Timeline(std::shared_ptr<FakeModule> module, std::shared_ptr<VirtualClock> clock)
        : m_module(std::move(module)), m_clock(std::move(clock)) {}

    // Answers the commands that begin with `code` (nothing: a command without a reply) and
    // writes each down.
    void On(const Bytes& code, std::function<Bytes(const Bytes&)> reply = {}) {
        m_module->On(code, [this, code, reply](const Bytes& command) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_entries.push_back(std::to_string(m_clock->Now()) + " " + HexBytes(code));
            }
            Reply r;
            if (reply) r.bytes = reply(command);
            return r;
        });
    }
    std::vector<std::string> Entries() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    std::shared_ptr<FakeModule> m_module;
    std::shared_ptr<VirtualClock> m_clock;
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// A driver connected (synchronously, over the fake serial link) to a scripted module, its
// pauses on a virtual clock, with the single-mode wavelengths given.
struct ConnectedDriver {
    explicit ConnectedDriver(std::vector<float> singleMode = {1.31e-6f, 1.55e-6f, 1.625e-6f})
        : module(std::make_shared<FakeModule>()), clock(std::make_shared<VirtualClock>()), timeline(module, clock),
          driver(module) {
        driver.Context().Services().pause = clock->Function();
        EXPECT_EQ(driver.InitializeAndWait(u"RS232:COM1,115200,Sync"), 2);
        probedrive::ModuleState& state = driver.State();
        std::lock_guard<std::mutex> lock(state.SharedValues);
        state.SingleModeWavelengths = std::move(singleMode);
        state.WavelengthListsStale = false;
        // The module's factory ORL tables count as read (this module has none to give).
        state.OrlZeroDone = state.OrlReferenceDone = true;
        module->ClearSent();
    }
    ~ConnectedDriver() { clock->Release(); }
    probedrive::AcquisitionEngine& Engine() { return *driver.Context().CurrentEngine(); }
    probedrive::ModuleState& State() { return driver.State(); }

    std::shared_ptr<FakeModule> module;
    std::shared_ptr<VirtualClock> clock;
    Timeline timeline;   // outlives the driver, whose polling thread may still call it
    Driver driver;
};

// A simulator driver, initialised, its pauses on a virtual clock.
struct SimulatorDriver {
    SimulatorDriver() : clock(std::make_shared<VirtualClock>()) {
        driver.Context().Services().pause = clock->Function();
        EXPECT_EQ(driver.InitializeAndWait(u"SIMULATOR"), 2);
    }
    ~SimulatorDriver() { clock->Release(); }
    std::shared_ptr<VirtualClock> clock;
    Driver driver;
};

}  // namespace pdtest
