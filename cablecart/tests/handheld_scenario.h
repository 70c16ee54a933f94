// The handheld peer (probedrive/tests/peer/handheld_peer.py) as a handheld holding stored cables:
// its answers to a connection, its cable and fibre tables and its stored fibres, as a scenario of
// docs/link-framing.md. Each fibre is an insertion-loss test with one result.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// The driver tests' byte builders; their header is written for another warning set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "fake_link.h"
#pragma GCC diagnostic pop

namespace cartpeer {

using pdtest::Bytes;

struct PeerFibre {
    std::string id;
    float displayWavelength = 1.55e-6f, sourceWavelength = 1.55e-6f;
    float power = 0.0009765625f, reference = 0.001953125f;
};

struct PeerCable {
    std::uint16_t key = 0;
    std::string id;
    std::vector<PeerFibre> fibres;
};

// Test date of every cable and fibre: year, month, day of week, day, hour, minute, second.
inline constexpr std::uint16_t kDate[7] = {2010, 3, 1, 1, 15, 10, 30};

inline std::string Hex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (auto v : bytes) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

inline std::string Rule(const Bytes& match, const Bytes& reply) {
    return "{\"match\": \"" + Hex(match) + "\", \"reply\": \"" + Hex(reply) + "\"}";
}

inline Bytes Words(std::initializer_list<std::uint16_t> words) {
    Bytes b;
    for (auto w : words) pdtest::PutWord(b, w);
    return b;
}

// A command with a 16-bit index after its code bytes.
inline Bytes Indexed(std::uint8_t a, std::uint8_t b, std::size_t index) {
    return {a, b, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8)};
}

inline Bytes FibreReply(std::uint16_t key, const PeerFibre& f) {
    Bytes b = Words({0, 1, 0, key});
    pdtest::PutText(b, f.id);
    for (auto w : kDate) pdtest::PutWord(b, w);
    for (std::uint16_t w : {1, 4, 1, 3}) pdtest::PutWord(b, w);   // fibre type, requested, reference, IL test
    for (float v : {21.5f, 22.5f, 0.0f, 0.0f, 0.0f}) pdtest::PutFloat(b, v);
    for (std::uint16_t w : {2, 0, 0}) pdtest::PutWord(b, w);
    Bytes body;
    for (float v : {f.displayWavelength, f.sourceWavelength, f.power, f.reference, 1e-9f, 1e-2f})
        pdtest::PutFloat(body, v);
    pdtest::PutWord(body, 0x0203);
    pdtest::PutList(b, body);
    return b;
}

// The status blocks of a table (128 entries of a status word and a second value each).
// The reply to the full cable query (FB A1) of a cable.
inline Bytes CableReply(const PeerCable& cable) {
    Bytes full = Words({0, 1, 0, cable.key});
    pdtest::PutText(full, cable.id);
    pdtest::PutWord(full, 3);
    pdtest::PutWord(full, 4);
    for (auto w : kDate) pdtest::PutWord(full, w);
    pdtest::PutText(full, "HLT-640B");
    pdtest::PutText(full, "B-" + cable.id);
    return full;
}

inline std::vector<Bytes> StatusBlocks(const std::vector<std::uint16_t>& seconds) {
    std::vector<Bytes> blocks;
    const std::size_t count = std::max<std::size_t>(1, (seconds.size() + 127) / 128);
    for (std::size_t block = 0; block < count; ++block) {
        Bytes entries;
        for (std::size_t i = block * 128; i < (block + 1) * 128; ++i) {
            pdtest::PutWord(entries, i < seconds.size() ? 0x06 : 0x01);
            pdtest::PutWord(entries, i < seconds.size() ? seconds[i] : 0);
        }
        Bytes list;
        pdtest::PutList(list, entries);
        blocks.push_back(list);
    }
    return blocks;
}

// A rule that answers the query `match` by writing `bytes` raw (unframed) `times` times: the
// peer streaming bytes at its pace, for a baseline.
inline std::string RawRule(const Bytes& match, const Bytes& bytes, int times) {
    return "{\"match\": \"" + Hex(match) + "\", \"reply\": \"" + Hex(bytes) + "\", \"raw_repeat\": " +
           std::to_string(times) + "}";
}

// What the handheld answers, query by query: the connection, its counts, its status blocks, its
// cables (short and full) and its fibres.
inline std::vector<std::pair<Bytes, Bytes>> Replies(const std::vector<PeerCable>& cables) {
    Bytes rate, version, serial;
    pdtest::PutDword(rate, 115200);
    pdtest::PutText(version, "HLTv0.3.0.0");
    pdtest::PutText(serial, "HH-0042");
    std::vector<std::pair<Bytes, Bytes>> replies = {
        {{0xD8}, rate}, {{0x3A}, version}, {{0xDD}, serial},
        {{0xFF, 0xFB, 0x7D, 0x04, 0x00}, {0x04, 0x00, 0x00, 0x00}},
        {{0xFF, 0xFB, 0x7D, 0x20, 0x00}, {0x20, 0x00, 0x00, 0x00}},
    };
    std::vector<std::uint16_t> cableKeys, fibreKeys;
    std::vector<std::pair<std::uint16_t, const PeerFibre*>> fibres;
    for (const PeerCable& c : cables) {
        cableKeys.push_back(c.key);
        for (const PeerFibre& f : c.fibres) {
            fibreKeys.push_back(c.key);
            fibres.push_back({c.key, &f});
        }
    }
    replies.push_back({{0xFB, 0xAF}, Words({static_cast<std::uint16_t>(cables.size())})});
    replies.push_back({{0xFB, 0xAE}, Words({static_cast<std::uint16_t>(fibres.size())})});
    const std::vector<Bytes> cableBlocks = StatusBlocks(cableKeys), fibreBlocks = StatusBlocks(fibreKeys);
    for (std::size_t b = 0; b < cableBlocks.size(); ++b) replies.push_back({Indexed(0xFB, 0xAC, b), cableBlocks[b]});
    for (std::size_t b = 0; b < fibreBlocks.size(); ++b) replies.push_back({Indexed(0xFB, 0xAD, b), fibreBlocks[b]});
    for (std::size_t i = 0; i < cables.size(); ++i) {
        Bytes min = Words({0, 1, 0, cables[i].key});
        pdtest::PutText(min, cables[i].id);
        replies.push_back({Indexed(0xFB, 0xA2, i), min});
        replies.push_back({Indexed(0xFB, 0xA1, i), CableReply(cables[i])});
    }
    for (std::size_t j = 0; j < fibres.size(); ++j)
        replies.push_back({Indexed(0xFB, 0xA7, j), FibreReply(fibres[j].first, *fibres[j].second)});
    return replies;
}

// The scenario of a handheld at `baud` with these cables (and more rules).
inline std::string Scenario(const std::vector<PeerCable>& cables, int baud = 115200,
                            const std::vector<std::string>& more = {}) {
    std::ostringstream s;
    s << "{\"baud\": " << baud << ", \"replies\": [";
    bool first = true;
    for (const auto& [match, reply] : Replies(cables)) {
        s << (first ? "" : ", ") << Rule(match, reply);
        first = false;
    }
    for (const std::string& rule : more) s << ", " << rule;
    s << "]}";
    return s.str();
}

}  // namespace cartpeer
