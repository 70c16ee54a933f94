// The collection of threshold sets: the file-default set (key "<FileDefault>", the threshold
// kept in the open results file, never written to a threshold file) and one set per threshold
// file of the configuration folder, with the current set and whether anything is unsaved.
//
// Keys are made anew at every start ("<Key>0", "<Key>1"...); names of new sets are the name
// prefix ("New Threshold ", translated) followed by the next number.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ThresholdSets.h"
#include "com/ptr.h"
#include "data/CThreshold.h"

struct ICable;
struct IThreshold;

namespace lossdesk {

class CAppThreshold : public IThresholdSets {
public:
    using DocumentCable = std::function<com::ComPtr<ICable>()>;
    // Called inside the catch block of a failure that is logged and passed over.
    using Logger = std::function<void(const QString& routine)>;

    // `namePrefix`: "New Threshold " as translated at start-up.
    explicit CAppThreshold(QString namePrefix);
    CAppThreshold();
    ~CAppThreshold() override;
    CAppThreshold(const CAppThreshold&) = delete;
    CAppThreshold& operator=(const CAppThreshold&) = delete;

    // The open document's cable, which an assignment of Current changes.
    void SetDocumentCable(DocumentCable documentCable) { m_documentCable = std::move(documentCable); }
    // Where skipped files and failed deletions are reported.
    void SetLogger(Logger logger) { m_logger = std::move(logger); }
    // The folder new sets are saved into (Init sets it to its folder).
    void SetConfigPath(const QString& folder) { m_folder = folder; }
    const QString& ConfigPath() const { return m_folder; }
    // The stem of generated names ("New Threshold ", translated).
    const QString& NamePrefix() const { return m_namePrefix; }

    bool HasChanged = false;

    QString NextName();
    CThreshold* Current() const { return m_current; }
    // Makes `set` (a set of this collection, or null) current and applies it to the document.
    void SetCurrent(CThreshold* set);
    void SetCurrentNoAction(CThreshold* set);
    CThreshold& Add(QString key, QString name, const QString& fileName, bool isNew);
    CThreshold& Item(int position) const;   // 1-based
    CThreshold& Item(const QString& key) const;
    int count() const { return static_cast<int>(m_sets.size()); }
    void Remove(int position);
    void Remove(const QString& key);
    void CopyToDefault(IThreshold* source);
    // The file-default set, made first in the collection when it has none.
    CThreshold& FileDefault();
    void Init(const QString& filePath, const QString& fileMask, const QString& currentFileName) override;
    void SaveAll() override;
    std::optional<SetRef> CurrentSet() const override;
    // Also takes the source's folder, name prefix and logger, so that a working copy names,
    // saves and reports as the collection it copies.
    void CopyFrom(const CAppThreshold& source, bool copyAll);

    // The name counter's reading of a set name: the number after the prefix, when there is one.
    std::optional<int> NumberInName(const QString& name) const;

private:
    QString NextKey();
    int PositionOf(const QString& key) const;
    void Log(const QString& routine) const;

    QString m_namePrefix;
    QString m_folder;
    std::vector<std::pair<QString, std::unique_ptr<CThreshold>>> m_sets;
    CThreshold* m_current = nullptr;
    int m_keyCounter = 0;
    int m_nameCounter = 0;
    DocumentCable m_documentCable;
    Logger m_logger;
};

}  // namespace lossdesk
