// CCableInfo: what the program keeps of one row of the cable list: the handheld's key of the
// cable (0 for a file row), the row's unique cable name, the number of fibres, for a file row
// the full path of its source file, and the cable's identifier as the source gave it (from which
// the name is made again when the prefix or the date switch changes the room it has).
#pragma once

#include <QString>

#include <cstdint>

class CCableInfo {
public:
    std::int32_t CableKey = 0;
    QString CableID;
    std::int32_t Fibers = 0;
    QString SourceFileName;
    QString SourceID;

    void Init(std::int32_t cableKey, const QString& cableID, std::int32_t fibers,
              const QString& sourceFileName = QString()) {
        CableID = cableID;
        CableKey = cableKey;
        Fibers = fibers;
        SourceFileName = sourceFileName;
    }
};
