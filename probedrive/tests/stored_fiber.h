// Stored fibres of a handheld as the tests make them: the reply to FB A7 for a fibre, bodies of
// results, and everything the getters of IResults give of the current fibre.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "driver_support.h"

namespace pdtest {

// Builds the bytes a fake handheld sends for one stored fibre and flattens what the driver then
// reports into a list of numbers, so that two readings can be compared with one equality. A test
// changes the fields it cares about, puts a result body made of the float and entry helpers into
// body, and serialises the whole. The snapshot works from the other end, through the COM getters
// alone.
struct StoredFiber {
    std::uint16_t empty = 0, transfered = 1, deleted = 0, cableKey = 7;
    std::string id = "F-001";
    std::array<std::uint16_t, 7> date{2010, 3, 1, 15, 10, 30, 0};
    std::uint16_t fiberType = 1, requested = 2, reference = 3, testType = 1;
    std::array<float, 5> floats{21.5f, 22.5f, 1e-9f, 2e-9f, 3e-9f};
    std::uint16_t version = 2, burst = 3, cycles = 4;
    Bytes body;
};

// The order of the writes is the layout of the reply, so a field moved here shifts everything
// after it. Each braced list needs members of one type, which is why the words and the floats go
// in separate loops.
inline Bytes FiberReply(const StoredFiber& f) {
    Bytes b;
    for (auto w : {f.empty, f.transfered, f.deleted, f.cableKey}) PutWord(b, w);
    PutText(b, f.id);
    for (auto w : f.date) PutWord(b, w);
    for (auto w : {f.fiberType, f.requested, f.reference, f.testType}) PutWord(b, w);
    for (float v : f.floats) PutFloat(b, v);
    for (auto w : {f.version, f.burst, f.cycles}) PutWord(b, w);
    PutList(b, f.body);
    return b;
}

// Values encode their place, so a swapped entry or field shows: in entry 2, float 3 is 203e-9 and
// word 3 is 23. No count is written in front.
inline Bytes BisweepEntries(int count) {
    Bytes b;
    for (int e = 0; e < count; ++e) {
        for (int i = 0; i < 10; ++i) PutFloat(b, static_cast<float>(e * 100 + i) * 1e-9f);
        for (int i = 0; i < 4; ++i) PutWord(b, static_cast<std::uint16_t>(e * 10 + i));
    }
    return b;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes Floats(std::initializer_list<float> values) {
    Bytes b;
    for (float v : values) PutFloat(b, v);
    return b;
}

// Everything the getters of IResults give of the current fibre, as numbers.
inline std::vector<double> Snapshot(IResults* r) {
    LONG e, t, d, key, ft, rt, reft, tt, version, burst, cycles, count;
    com::Bstr id;
    DATE date;
    double ta, tb, gd, dt, dr;
    VARIANT_BOOL is616;
    EXPECT_EQ(r->GetInfoFiber(&e, &t, &d, &id, &key, &date, &ft, &rt, &reft, &ta, &tb, &gd, &dt, &dr, &tt, &is616,
                              &version, &burst, &cycles, &count),
              S_OK);
    std::vector<double> s{double(e), double(t), double(d), double(key), date, double(ft), double(rt), double(reft),
                          ta, tb, gd, dt, dr, double(tt), double(is616), double(version), double(burst),
                          double(cycles), double(count)};
    // The characters go in one by one, so the snapshot's length varies with the id.
    for (char c : id.ToUtf8()) s.push_back(c);
    double v[7];
    LONG res;
    r->GetFiberOrl(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    s.insert(s.end(), v, v + 6);
    r->GetFiberIl(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &res);
    s.insert(s.end(), v, v + 6);
    s.push_back(res);
    r->GetFiberPower(&v[0], &v[1], &v[2], &v[3], &v[4], &res);
    // This getter fills five values; v[5] still holds the loss getter's last one and stays out.
    s.insert(s.end(), v, v + 5);
    s.push_back(res);
    for (LONG k = 0; k < count && k < 10; ++k) {
        double w[10];
        LONG x[4];
        r->GetFiberWavelengthBisweep(k, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], &w[8], &w[9], &x[0],
                                     &x[1], &x[2], &x[3]);
        s.insert(s.end(), w, w + 10);
        s.insert(s.end(), x, x + 4);
    }
    return s;
}

}  // namespace pdtest
