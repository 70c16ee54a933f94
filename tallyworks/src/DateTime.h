// The date-time value of the results objects and their pair of change stamps.
#pragma once

#include <cstdint>

#include "com/types.h"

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
    DATE m_value = 0;
    bool m_valid = false;
};

// When an object was last changed and when it was last saved or loaded. Whether it is
// modified is decided by a change count that only moves forward, so a change made in the same
// millisecond as the last save, or after the clock was set back, still counts.
class ChangeStamps {
public:
    // Every change that stamps: the modification date becomes now.
    void Stamp() {
        m_modificationDate.SetToNow();
        ++m_changes;
    }
    // After a successful save or load (and at creation): the saved date is the modification date.
    void MarkSaved() {
        m_savedDate = m_modificationDate;
        m_savedChanges = m_changes;
    }
    bool IsModified() const { return m_changes != m_savedChanges; }
    const CDateTime& ModificationDate() const { return m_modificationDate; }
    const CDateTime& SavedDate() const { return m_savedDate; }

private:
    // One reading of the clock for both.
    CDateTime m_modificationDate;
    CDateTime m_savedDate{m_modificationDate};
    std::uint64_t m_changes = 0;
    std::uint64_t m_savedChanges = 0;
};

}  // namespace tallyworks
