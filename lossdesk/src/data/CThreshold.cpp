/*
 * Keeps one threshold set inside a cable of its own and moves it between memory and a file. Every
 * access to the key, the name or the limits goes through m_cable, while State and m_fileName
 * record how the set relates to its file. ResetThreshold is the common start of construction,
 * Init, InitAsNew and Delete: it carries out a pending file deletion, then puts a fresh cable in
 * place.
 */
#include "data/CThreshold.h"

#include "data/ComText.h"
#include "data/ReservedFile.h"
#include "tallyworks/tallyworks.h"

namespace lossdesk {
namespace {

const QString kRoot = QStringLiteral("OLTS7740");

}  // namespace

CThreshold::CThreshold(QString folder) : m_folder(std::move(folder)) {
    ResetThreshold();
}

CThreshold::~CThreshold() = default;

// Asked of the current cable each time, since ResetThreshold replaces it: a pointer kept across a
// reset would still lead to the old set.
com::ComPtr<IThreshold> CThreshold::Threshold() const {
    com::ComPtr<IThreshold> threshold;
    Check(m_cable->get_Threshold(&threshold));
    return threshold;
}

QString CThreshold::Key() const {
    com::Bstr key;
    Check(Threshold()->get_Key(&key));
    return ToQString(key);
}

void CThreshold::SetKey(const QString& key) {
    Check(Threshold()->put_Key(ToBstr(key).Get()));
}

QString CThreshold::Name() const {
    com::Bstr title;
    Check(Threshold()->get_Title(&title));
    return ToQString(title);
}

void CThreshold::SetName(const QString& name) {
    Check(Threshold()->put_Title(ToBstr(name).Get()));
}

bool CThreshold::IsFileDefault() const {
    return Key() == QString::fromUtf16(kFileDefaultKey);
}

// The file is removed before anything else changes. If that fails, the exception leaves the set,
// its name and its deletion mark as they were, so the reset can be tried again.
void CThreshold::ResetThreshold() {
    if (State == StateToDelete) {
        if (const int err = RemoveFile(m_fileName)) throw FileFailure(err, m_fileName, QStringLiteral("CThreshold"));
    }
    m_cable = CreateObject<ICable>(CLSID_Cable);
    State = StateEmpty;
    m_fileName.clear();
}

void CThreshold::InitAsNew(const QString& fileName) {
    ResetThreshold();
    State = StateNew;
    m_fileName = fileName;
}

// The reset comes before the new name is taken, so a pending deletion hits the old file and not
// the one about to be loaded.
void CThreshold::Init(const QString& fileName) {
    ResetThreshold();
    State = StateInStep;
    m_fileName = fileName;
    Load();
}

void CThreshold::Load() {
    auto bypass = CreateObject<ITesselBypass>(CLSID_TesselBypass);
    Check(bypass->ReadData(ToBstr(m_fileName).Get(), ToBstr(kRoot).Get(), m_cable.Get(), VARIANT_TRUE));
    State = StateInStep;
}

// The file default set is never written. A set without a name gets one in m_folder; any other
// overwrites its own file.
void CThreshold::Save() {
    if (IsFileDefault()) return;
    bool reserved = false;
    if (m_fileName.isEmpty()) {
        // Kept before the write: a failed write leaves the name for the next try.
        m_fileName = ReserveFile(m_folder, QString(), QStringLiteral(".threshold"), QStringLiteral("CThreshold"));
        reserved = true;
    }
    auto bypass = CreateObject<ITesselBypass>(CLSID_TesselBypass);
    // The result is kept rather than passed to Check, because a file reserved by this call has to
    // be removed before the failure is thrown.
    const HRESULT hr = bypass->WriteData(ToBstr(m_fileName).Get(), ToBstr(kRoot).Get(), m_cable.Get(), VARIANT_TRUE);
    if (FAILED(hr)) {
        if (reserved) RemoveFile(m_fileName);
        throw ComFailure(hr, QStringLiteral("CThreshold::Save"));
    }
    State = StateInStep;
}

// The file goes only if State was set to StateToDelete beforehand; otherwise the set is emptied
// and its file stays.
void CThreshold::Delete() {
    ResetThreshold();
}

void CThreshold::CopyFrom(const CThreshold& source, const std::optional<QString>& key, bool copyAll) {
    Check(Threshold()->Copy(source.Threshold().Get()));
    if (copyAll) {
        SetKey(source.Key());
        m_fileName = source.m_fileName;
        State = source.State;
        LastAddedWavelength = source.LastAddedWavelength;
    } else if (State != StateNew) {
        State = StateCopied;
    }
    // Applied last, so a key given by the caller wins over the one copied from the source.
    if (key) SetKey(*key);
}

// Without copyAll the clone has no file name, so its first Save reserves a new file in the same
// folder.
std::unique_ptr<CThreshold> CThreshold::Clone(bool copyAll) const {
    auto clone = std::make_unique<CThreshold>(m_folder);
    clone->CopyFrom(*this, std::nullopt, copyAll);
    return clone;
}

// The tolerance is relative to a, and both bounds are exclusive. With a = 1310 nm and 1e-4 the
// window runs from 1309.869 to 1310.131 nm. A zero a matches nothing, not even zero.
bool CThreshold::IsWithinTolerance(double a, double b, double tolerance) {
    return (1 + tolerance) * a > b && (1 - tolerance) * a < b;
}

// Gives the 1-based position of the first row that matches, or -1.
LONG CThreshold::IndexOfWavlength(double wavelength) const {
    const auto threshold = Threshold();
    LONG count = 0;
    Check(threshold->get_Count(&count));
    for (LONG n = 1; n <= count; ++n) {
        com::ComPtr<IThresholdValues> row;
        Check(threshold->get_Item(n, &row));
        double w = 0;
        Check(row->get_Wavelength(&w));
        if (IsWithinTolerance(w, wavelength, 1e-4)) return n;
    }
    return -1;
}

bool CThreshold::HasWavelength(double wavelength, LONG& index) const {
    index = IndexOfWavlength(wavelength);
    return index != -1;
}

}  // namespace lossdesk
