// One named pass/fail threshold set, kept apart from any results document: the threshold of a
// Tallyworks cable of its own, stored alone in a threshold file (a results file, root
// "OLTS7740") in the configuration folder.
//
// State: 0 empty, 1 in step with its file, 2 new and never saved, 4 marked for deletion (the
// next reset deletes its file), 8 copied from another set without its identity.
#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "com/ptr.h"

struct ICable;
struct IThreshold;

namespace lossdesk {

class CThreshold {
public:
    enum : LONG { StateEmpty = 0, StateInStep = 1, StateNew = 2, StateToDelete = 4, StateCopied = 8 };
    static constexpr const char16_t* kFileDefaultKey = u"<FileDefault>";

    // `folder`: where a set without a file gets one when it is first saved.
    explicit CThreshold(QString folder = {});
    ~CThreshold();
    CThreshold(const CThreshold&) = delete;
    CThreshold& operator=(const CThreshold&) = delete;

    double LastAddedWavelength = 0;   // metres
    LONG State = StateEmpty;

    QString Key() const;
    void SetKey(const QString& key);
    QString Name() const;
    void SetName(const QString& name);
    bool IsFileDefault() const;
    QString FileName() const { return m_fileName; }
    const QString& Folder() const { return m_folder; }
    void SetFolder(const QString& folder) { m_folder = folder; }
    // The set's threshold (a new reference each time).
    com::ComPtr<IThreshold> Threshold() const;

    std::unique_ptr<CThreshold> Clone(bool copyAll) const;
    void CopyFrom(const CThreshold& source, const std::optional<QString>& key, bool copyAll);
    void Load();
    void Save();
    void Delete();
    bool HasWavelength(double wavelength, LONG& index) const;
    LONG IndexOfWavlength(double wavelength) const;
    LONG IndexOfLastWavlength() const { return IndexOfWavlength(LastAddedWavelength); }
    void InitAsNew(const QString& fileName);
    void Init(const QString& fileName);

    static bool IsWithinTolerance(double a, double b, double tolerance);

private:
    void ResetThreshold();

    QString m_folder;
    QString m_fileName;
    com::ComPtr<ICable> m_cable;
};

}  // namespace lossdesk
