// Pieces of the engineering faces' tests: the faces of one driver, a driver connected to a
// scripted module in a mode, a module that answers every command of the command table, and the
// bytes tests expect written as text.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EngineeringShape.h"
#include "driver_support.h"
#include "probedrive_commands/CommandHarness.h"

namespace pdtest {

// Every engineering face of one driver object.
struct Faces {
    explicit Faces(Driver& driver)
        : engineering(driver.As<IEngineering>()),
          laser(driver.As<ILaserEngineering>()),
          battery(driver.As<IBatteryEngineering>()),
          current(driver.As<IDirectCurrentEngineering>()),
          configuration(driver.As<IConfigurationEngineering>()),
          time(driver.As<ITimeEngineering>()),
          ior(driver.As<IIorEngineering>()),
          port(driver.As<IPortEngineering>()),
          probe(driver.As<IProbeEngineering>()),
          display(driver.As<IDisplayEngineering>()),
          main(driver.probedrive) {}

    template <class I>
    I* Get() {
        if constexpr (std::is_same_v<I, IEngineering>) return engineering.Get();
        else if constexpr (std::is_same_v<I, ILaserEngineering>) return laser.Get();
        else if constexpr (std::is_same_v<I, IBatteryEngineering>) return battery.Get();
        else if constexpr (std::is_same_v<I, IDirectCurrentEngineering>) return current.Get();
        else if constexpr (std::is_same_v<I, IConfigurationEngineering>) return configuration.Get();
        else if constexpr (std::is_same_v<I, ITimeEngineering>) return time.Get();
        else if constexpr (std::is_same_v<I, IIorEngineering>) return ior.Get();
        else if constexpr (std::is_same_v<I, IPortEngineering>) return port.Get();
        else if constexpr (std::is_same_v<I, IProbeEngineering>) return probe.Get();
        else if constexpr (std::is_same_v<I, IDisplayEngineering>) return display.Get();
        else return main.Get();
    }

    com::ComPtr<IEngineering> engineering;
    com::ComPtr<ILaserEngineering> laser;
    com::ComPtr<IBatteryEngineering> battery;
    com::ComPtr<IDirectCurrentEngineering> current;
    com::ComPtr<IConfigurationEngineering> configuration;
    com::ComPtr<ITimeEngineering> time;
    com::ComPtr<IIorEngineering> ior;
    com::ComPtr<IPortEngineering> port;
    com::ComPtr<IProbeEngineering> probe;
    com::ComPtr<IDisplayEngineering> display;
    com::ComPtr<IProbedrive> main;
};

// Answers every command of the table that expects a reply with a whole reply of sample values
// (a mask getter: the echo and the fields of each bit asked for), but for the handheld's own
// answers to a connection.
inline void AnswerEveryCommand(FakeModule& module) {
    const std::vector<Bytes> own = {{0xD8}, {0x3A}, {0xDD}, {0xFF, 0xD1}, {0xFF, 0xFB, 0x7D}};
    for (const probedrive::CommandSpec& spec : probedrive::kCommandTable) {
        if (!spec.ReplyExpected()) continue;
        const Bytes code(spec.code.bytes.begin(), spec.code.bytes.begin() + spec.code.length);
        if (std::find(own.begin(), own.end(), code) != own.end()) continue;
        module.On(code, [&spec](const Bytes& command) {
            std::uint16_t mask = 0;
            if (spec.maskReply && command.size() >= spec.code.length + 2u)
                mask = static_cast<std::uint16_t>(command[spec.code.length] | command[spec.code.length + 1] << 8);
            probedrive::GrowableCommandFrame reply;
            probedrive::testing::EncodeSampleReply(spec, mask, reply);
            const auto bytes = reply.Bytes();
            return Reply{Bytes(bytes.begin(), bytes.end())};
        });
    }
}

// The modes a member is tried in: connected over RS-232, over USB, to the simulator, and a
// driver never initialised (its mode the default, the USB module).
enum class Mode { Rs232, Usb, Simulator, NotInitialised };

inline const char* NameOf(Mode mode) {
    switch (mode) {
        case Mode::Rs232: return "RS_232";
        case Mode::Usb: return "USB";
        case Mode::Simulator: return "Simulator";
        case Mode::NotInitialised: return "not initialised";
    }
    return "";
}

// A driver connected in a mode to a scripted module, its log cleared after the connection.
struct Connected {
    explicit Connected(Mode mode = Mode::Rs232) : module(std::make_shared<FakeModule>()), driver(module), faces(driver) {
        switch (mode) {
            case Mode::Rs232: EXPECT_EQ(driver.InitializeAndWait(u"RS232:COM1,115200,Sync"), 2); break;
            case Mode::Usb: EXPECT_EQ(driver.InitializeAndWait(u"QUORVEL:1,2,3,4"), 2); break;
            case Mode::Simulator: EXPECT_EQ(driver.InitializeAndWait(u"SIMULATOR"), 2); break;
            case Mode::NotInitialised: break;
        }
        module->ClearLog();
    }
    // What the member sent (messages and register writes), without the pauses.
    std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (auto& entry : module->Log())
            if (entry.rfind("pause ", 0) != 0) sent.push_back(entry);
        return sent;
    }

    std::shared_ptr<FakeModule> module;
    Driver driver;
    Faces faces;
};

// Bytes written as hex pairs with blanks ("FF 80 40 00 01").
inline Bytes Hexes(const std::string& text) {
    Bytes bytes;
    std::istringstream in(text);
    std::string pair;
    while (in >> pair) bytes.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
    return bytes;
}

// A one-dimensional array of `vt` holding the values (element size sizeof(T)), lower bound lb.
template <class T>
com::SafeArray ArrayOf(VARTYPE vt, const std::vector<T>& values, LONG lb = 0) {
    return probedrive::engineering::NewArray(vt, values, lb);
}

// The elements of a one-dimensional array, with its lower bound; the array stays the caller's.
template <class T>
std::pair<LONG, std::vector<T>> ElementsOf(SAFEARRAY* array) {
    LONG lb = 0, ub = -1;
    SafeArrayGetLBound(array, 1, &lb);
    SafeArrayGetUBound(array, 1, &ub);
    std::vector<T> values;
    com::SafeArrayAccess access(array);
    for (LONG i = 0; i <= ub - lb; ++i) values.push_back(access.Data<T>()[i]);
    return {lb, values};
}

}  // namespace pdtest
