#include "data/CAppThreshold.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ModGlobal.h"
#include "data/ComText.h"
#include "system/filequery.h"
#include "tallyworks/tallyworks.h"

namespace lossdesk {
namespace {

const QString kFileDefault = QString::fromUtf16(CThreshold::kFileDefaultKey);

// A file mask such as "\*.threshold" ("*" and "?" wildcards), compared without regard to case.
QRegularExpression MaskPattern(QString mask) {
    while (mask.startsWith(u'\\') || mask.startsWith(u'/')) mask.remove(0, 1);
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask, QRegularExpression::UnanchoredWildcardConversion),
                              QRegularExpression::CaseInsensitiveOption);
}

// The names of the regular files in `folder` (a link is none), in the order of their names; none
// when the folder cannot be listed (another user's link in a shared folder leads to no folder
// of ours).
QStringList RegularFilesIn(const QString& folder) {
    std::vector<sys::FolderEntry> entries;
    QStringList names;
    if (folder.isEmpty() || sys::ListFolder(QFile::encodeName(folder).toStdString(), entries) != 0) return names;
    for (const sys::FolderEntry& entry : entries)
        if (entry.kind == sys::FileKind::RegularFile) names << QFile::decodeName(QByteArray::fromStdString(entry.name));
    names.sort(Qt::CaseSensitive);
    return names;
}

}  // namespace

CAppThreshold::CAppThreshold(QString namePrefix) : m_namePrefix(std::move(namePrefix)) {}

CAppThreshold::CAppThreshold() : CAppThreshold(ModGlobal::Texts().NewThresholdText) {}

CAppThreshold::~CAppThreshold() = default;

void CAppThreshold::Log(const QString& routine) const {
    if (m_logger) m_logger(routine);
}

std::optional<IThresholdSets::SetRef> CAppThreshold::CurrentSet() const {
    if (!m_current) return std::nullopt;
    return SetRef{m_current->Key(), m_current->FileName()};
}

QString CAppThreshold::NextKey() {
    return QStringLiteral("<Key>") + QString::number(m_keyCounter++);
}

QString CAppThreshold::NextName() {
    ++m_nameCounter;
    return m_namePrefix + QString::number(m_nameCounter);
}

int CAppThreshold::PositionOf(const QString& key) const {
    for (std::size_t i = 0; i < m_sets.size(); ++i)
        if (m_sets[i].first == key) return static_cast<int>(i) + 1;
    return 0;
}

CThreshold& CAppThreshold::Item(int position) const {
    if (position < 1 || position > count())
        throw AppError(9, QStringLiteral("Subscript out of range"), QStringLiteral("CAppThreshold"));
    return *m_sets[static_cast<std::size_t>(position - 1)].second;
}

CThreshold& CAppThreshold::Item(const QString& key) const {
    return Item(PositionOf(key));
}

void CAppThreshold::Remove(int position) {
    CThreshold& set = Item(position);
    if (&set == m_current) m_current = nullptr;
    m_sets.erase(m_sets.begin() + (position - 1));
}

void CAppThreshold::Remove(const QString& key) {
    Remove(PositionOf(key));
}

CThreshold& CAppThreshold::Add(QString key, QString name, const QString& fileName, bool isNew) {
    if (key.isEmpty()) key = NextKey();
    if (name.isEmpty() && isNew) name = NextName();
    auto set = std::make_unique<CThreshold>(m_folder);
    if (isNew) {
        set->InitAsNew(fileName);
        set->SetName(name);
    } else {
        set->Init(fileName);
    }
    set->SetKey(key);
    if (PositionOf(key) != 0)
        throw AppError(457, QStringLiteral("This key is already associated with an element of this collection"),
                       QStringLiteral("CAppThreshold"));
    m_sets.emplace_back(key, std::move(set));
    return *m_sets.back().second;
}

void CAppThreshold::SetCurrent(CThreshold* set) {
    m_current = set;
    if (!m_documentCable) return;
    const com::ComPtr<ICable> cable = m_documentCable();
    if (!cable) return;   // no document yet
    com::ComPtr<IThreshold> threshold;
    Check(cable->get_Threshold(&threshold));
    if (!set) {
        Check(threshold->Clear());
        Check(threshold->put_Title(com::Bstr(u"").Get()));
    } else {
        Check(threshold->Copy(set->Threshold().Get()));
    }
}

void CAppThreshold::SetCurrentNoAction(CThreshold* set) {
    if (set != m_current) HasChanged = true;
    m_current = set;
}

CThreshold& CAppThreshold::FileDefault() {
    if (const int position = PositionOf(kFileDefault)) return Item(position);
    Add(kFileDefault, QStringLiteral("<Result Default>"), QString(), true);
    std::rotate(m_sets.begin(), m_sets.end() - 1, m_sets.end());   // always the first set
    return *m_sets.front().second;
}

void CAppThreshold::CopyToDefault(IThreshold* source) {
    // A collection the settings never filled (a start with an instrument address reads none)
    // still keeps the open file's threshold.
    CThreshold& fileDefault = FileDefault();
    Check(fileDefault.Threshold()->Copy(source));
    fileDefault.SetKey(kFileDefault);
}

std::optional<int> CAppThreshold::NumberInName(const QString& name) const {
    if (!name.startsWith(m_namePrefix, Qt::CaseInsensitive)) return std::nullopt;
    // Digits, optionally a point and more digits; rounded half to even; at most 2^31 - 2, so
    // that the next name still has a number.
    static const QRegularExpression number(QStringLiteral("^([0-9]+)(\\.[0-9]+)?$"));
    const QString rest = name.mid(m_namePrefix.size());
    if (!number.match(rest).hasMatch()) return std::nullopt;
    const double value = std::nearbyint(rest.toDouble());
    if (!(value <= static_cast<double>(std::numeric_limits<int>::max() - 1))) return std::nullopt;
    return static_cast<int>(value);
}

void CAppThreshold::Init(const QString& filePath, const QString& fileMask, const QString& currentFileName) {
    m_sets.clear();
    m_current = nullptr;
    m_keyCounter = 0;
    m_nameCounter = 0;
    m_folder = filePath;
    CThreshold& fileDefault = FileDefault();
    if (currentFileName == kFileDefault) m_current = &fileDefault;
    const QRegularExpression mask = MaskPattern(fileMask);
    // Regular files only, hidden ones (dot files) left out, in the order of their names; none
    // without a folder (the configuration folder is not the user's own).
    bool exact = false;
    for (const QString& fileName : RegularFilesIn(filePath)) {
        if (fileName.startsWith(u'.') || !mask.match(fileName).hasMatch()) continue;
        CThreshold* set = nullptr;
        try {
            set = &Add(NextKey(), QString(), QDir(filePath).filePath(fileName), false);
        } catch (...) {
            // A damaged or locked file costs only its own set.
            Log(QStringLiteral("CAppThreshold::Init"));
            continue;
        }
        // "a.threshold" and "A.threshold" are two files: the one named exactly is current; a
        // name stored in other letters (by a system that does not tell them apart) finds the
        // first file it matches only when none matches exactly.
        if (fileName == currentFileName) {
            m_current = set;
            exact = true;
        } else if (!exact && !m_current && fileName.compare(currentFileName, Qt::CaseInsensitive) == 0) {
            m_current = set;
        }
        if (const auto n = NumberInName(set->Name()); n && *n > m_nameCounter) m_nameCounter = *n;
    }
    HasChanged = false;
}

void CAppThreshold::SaveAll() {
    for (auto& [key, set] : m_sets) {
        if (set->IsFileDefault() || set->State == CThreshold::StateEmpty || set->State == CThreshold::StateToDelete)
            continue;
        set->Save();   // a failure keeps HasChanged: nothing is lost silently
    }
    for (std::size_t i = 0; i < m_sets.size();) {
        CThreshold& set = *m_sets[i].second;
        if (set.State != CThreshold::StateEmpty && set.State != CThreshold::StateToDelete) {
            ++i;
            continue;
        }
        if (&set == m_current) m_current = nullptr;
        try {
            set.Delete();
        } catch (...) {
            Log(QStringLiteral("CAppThreshold::SaveAll"));
        }
        m_sets.erase(m_sets.begin() + static_cast<std::ptrdiff_t>(i));
    }
    HasChanged = false;
}

void CAppThreshold::CopyFrom(const CAppThreshold& source, bool copyAll) {
    HasChanged = false;
    m_sets.clear();
    m_current = nullptr;
    m_folder = source.m_folder;
    m_namePrefix = source.m_namePrefix;
    m_logger = source.m_logger;
    for (const auto& [key, set] : source.m_sets) {
        CThreshold& copy = Add(key, QStringLiteral(" "), set->FileName(), true);
        copy.CopyFrom(*set, std::nullopt, copyAll);
        copy.State = CThreshold::StateInStep;
    }
    m_keyCounter = source.m_keyCounter;
    m_nameCounter = source.m_nameCounter;
    for (const auto& [key, set] : source.m_sets)
        if (set.get() == source.m_current) m_current = &Item(key);
}

}  // namespace lossdesk
