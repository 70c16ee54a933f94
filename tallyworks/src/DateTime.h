// The date-time value of the results objects and their pair of change stamps.
#pragma once

#include <chrono>
#include <cstdint>

#include "com/types.h"
#include "system/clock.h"

namespace tallyworks {

// An OLE date in local time with milliseconds (1 ms = 1/86,400,000 of a day), and whether the
// value came from a successful conversion.
class CDateTime {
public:
    CDateTime() { SetToNow(); }
    virtual ~CDateTime() = default;
    CDateTime(const CDateTime&) = default;
    CDateTime& operator=(const CDateTime&) = default;

    // The local clock, to the millisecond.
    void SetToNow();
    // The local time of an instant the clock gave earlier, to the millisecond.
    static CDateTime At(std::chrono::system_clock::time_point instant);
    // Exactly this value, unchecked; marked valid.
    void SetDate(const DATE& date) {
        m_value = date;
        m_valid = true;
    }
    // Calendar fields, each clamped into range first; a date the conversion rejects leaves
    // the value invalid.
    void SetDateTime(LONG year, LONG month, LONG day, LONG hour, LONG minute, LONG second, LONG millisecond);
    DATE GetDate() const { return m_value; }
    bool IsValid() const { return m_valid; }
    // Strictly later; false for a value that is not a number.
    bool operator>(const CDateTime& other) const { return m_value > other.m_value; }

private:
    struct Unset {};
    explicit CDateTime(Unset) {}

    DATE m_value = 0;
    bool m_valid = false;
};

// When an object was last changed and when it was last saved or loaded. Whether it is
// modified is decided by a change count that only moves forward, so a change made in the same
// millisecond as the last save, or after the clock was set back, still counts.
//
// A stamp keeps the clock's reading only; it becomes a local date when it is asked for. Some
// getters stamp, and a grid's fill calls them hundreds of thousands of times: reading the
// clock is cheap, converting to local time each time is not.
class ChangeStamps {
public:
    using Instant = std::chrono::system_clock::time_point;

    // Every change that stamps: the modification date becomes now.
    void Stamp() {
        m_modifiedAt = sys::Now();
        ++m_changes;
    }
    // After a successful save or load (and at creation): the saved date is the modification date.
    void MarkSaved() {
        m_savedAt = m_modifiedAt;
        m_savedChanges = m_changes;
    }
    bool IsModified() const { return m_changes != m_savedChanges; }
    CDateTime ModificationDate() const { return CDateTime::At(m_modifiedAt); }
    CDateTime SavedDate() const { return CDateTime::At(m_savedAt); }

private:
    // One reading of the clock for both.
    Instant m_modifiedAt = sys::Now();
    Instant m_savedAt = m_modifiedAt;
    std::uint64_t m_changes = 0;
    std::uint64_t m_savedChanges = 0;
};

}  // namespace tallyworks
