// The driver against the handheld peer (handheld_peer.py) on a pseudo-terminal: a registry of
// the test program's own with the link and driver servers registered in it, a COM port mapped to
// the peer, and the handheld's answers to a connection as scenario rules.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PeerProcess.h"
#include "driver_support.h"
#include "own_registry.h"
#include "registry/registry.h"
#include "registry/serialports.h"

namespace pdtest {

class PeerRegistryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_dir = peer::MakeTempFolder("probedrive-peer");
        ASSERT_EQ(peer::RegisterServersIn(m_dir, REGSVR_PATH, {LINKS_SERVER_PATH, PROBEDRIVE_SERVER_PATH}), "");
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

private:
    std::string m_dir;
};

inline std::string HexOf(const Bytes& bytes) {
    std::string text;
    for (auto b : bytes) text += Hex(b);
    return text;
}

inline std::string TextHex(const std::string& text) {
    Bytes b;
    PutText(b, text);
    return HexOf(b);
}

// One rule of a scenario; `extra` holds further keys ("\"fault\": \"silence\", \"times\": 1").
inline std::string Rule(const Bytes& match, const Bytes& reply, const std::string& extra = {}, bool prefix = false) {
    std::string r = "{\"match\": \"" + HexOf(match) + "\", \"reply\": \"" + HexOf(reply) + "\"";
    if (prefix) r += ", \"prefix\": true";
    if (!extra.empty()) r += ", " + extra;
    return r + "}";
}

// The handheld's answers to a connection: its rate, version and serial number, and no current
// generator on either port.
inline std::vector<std::string> ConnectionRules(const std::string& version = "HLTv0.3.0.0") {
    Bytes rate;
    PutDword(rate, 115200);
    return {
        Rule({0xD8}, rate),
        Rule({0x3A}, [&] { Bytes b; PutText(b, version); return b; }()),
        Rule({0xDD}, [] { Bytes b; PutText(b, "HH-0042"); return b; }()),
        Rule({0xFF, 0xFB, 0x7D, 0x04, 0x00}, {0x04, 0x00, 0x00, 0x00}),
        Rule({0xFF, 0xFB, 0x7D, 0x20, 0x00}, {0x20, 0x00, 0x00, 0x00}),
    };
}

// A scenario: its speed, its rules, and further top-level keys.
inline std::string Scenario(int baud, const std::vector<std::string>& rules, const std::string& extra = {}) {
    std::ostringstream s;
    s << "{\"baud\": " << baud << ", \"replies\": [";
    for (std::size_t i = 0; i < rules.size(); ++i) s << (i ? ", " : "") << rules[i];
    s << "]";
    if (!extra.empty()) s << ", " << extra;
    s << "}";
    return s.str();
}

// The peer with a COM port mapped to its pseudo-terminal.
struct Handheld {
    Handheld(const std::string& scenario, unsigned port) : peer(scenario), port(port) {
        EXPECT_FALSE(peer.SlavePath().empty());
        EXPECT_EQ(reg::WriteString(reg::Root::CurrentUser, reg::kSerialPortsKey, "COM" + std::to_string(port),
                                   peer.SlavePath()),
                  reg::Ok);
    }
    // The payloads (hex) of the frames of `kind` the handheld received, in order.
    std::vector<std::string> Received(int kind = 2) {
        std::vector<std::string> out;
        for (const auto& e : peer.Events())
            if (peer::PeerProcess::IsEvent(e, "frame") && peer::PeerProcess::Field(e, "kind") == std::to_string(kind))
                out.push_back(peer::PeerProcess::Field(e, "payload"));
        return out;
    }
    std::u16string InitText(int baud, const std::string& extra = {}) const {
        return com::Utf8ToUtf16("RS232:COM" + std::to_string(port) + "," + std::to_string(baud) + extra);
    }

    peer::PeerProcess peer;
    unsigned port;
};

}  // namespace pdtest
