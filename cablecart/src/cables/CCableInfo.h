// CCableInfo: what the program keeps of one row of the cable list: the handheld's key of the
// cable (0 for a file row), the row's unique cable name, the number of fibres and, for a file
// row, the full path of its source file.
#pragma once

#include <QString>

#include <cstdint>

class CCableInfo {
public:
    std::int32_t CableKey = 0;
    QString CableID;
    std::int32_t Fibers = 0;
    QString SourceFileName;

    void Init(std::int32_t cableKey, const QString& cableID, std::int32_t fibers,
              const QString& sourceFileName = QString()) {
        CableID = cableID;
        CableKey = cableKey;
        Fibers = fibers;
        SourceFileName = sourceFileName;
    }
};
