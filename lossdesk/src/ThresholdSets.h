// What the settings need of the program's collection of threshold sets: filling it from the
// threshold files of a folder, its current set (key and file), and saving the changed sets.
// The collection itself is built with the threshold editor; it implements this face.
#pragma once

#include <QString>

#include <optional>

class IThresholdSets {
public:
    // The key of the set kept with the results file.
    static constexpr const char* kFileDefaultKey = "<FileDefault>";

    struct SetRef {
        QString key;        // CThreshold.Key
        QString fileName;   // CThreshold.FileName: the set's file with its folder, empty until saved
    };

    virtual ~IThresholdSets() = default;
    // A new collection: the file-default set, then every file of `folder` matching `pattern`;
    // `currentFileName` (no folder, any case; or "<FileDefault>"; or empty) names the current set.
    virtual void Init(const QString& folder, const QString& pattern, const QString& currentFileName) = 0;
    // The current set, or none.
    virtual std::optional<SetRef> CurrentSet() const = 0;
    // Saves every changed set to its file and deletes the files of removed sets.
    virtual void SaveAll() = 0;
};
