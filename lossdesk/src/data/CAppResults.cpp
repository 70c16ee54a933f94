#include "data/CAppResults.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "CAppConfig.h"
#include "CError.h"
#include "ModGlobal.h"
#include "ModuleAutoDigit.h"
#include "data/CAppThreshold.h"
#include "data/CFillCD.h"
#include "data/CFillLoss.h"
#include "data/CFillOrl.h"
#include "data/CFillPower.h"
#include "data/ComText.h"
#include "data/ReservedFile.h"
#include "data/ResultsShell.h"
#include "formatworks/formatworks.h"
#include "registryfile/limits.h"
#include "system/files.h"
#include "tallyworks/tallyworks.h"

namespace lossdesk {
namespace {

const QString kRoot = QStringLiteral("OLTS7740");
const QString kComment = QStringLiteral(
    "fhjdsfhjdsfhfjk hdsjkfhdsfdshjfhdsfjkhdsfjdsfhfhdsjfhfhdsjfhdsfjhdfjkhdsfhdsfjkfhdsfhdsfhdsfhdsjfhdsjfhdsjkfhdsf"
    "hjdsfhdsfhdsjfhjkhds");

// Why a reader refused a file, as far as it can be told. The legacy reader gives one code for
// every file it cannot take (missing, unreadable, damaged, not a legacy file); the results-file
// component gives its own codes, some of which its callers rely on (one for every file it cannot
// open, say): what opening the file for reading gives tells the system's reason.
struct ReadRefusal {
    HRESULT hr;
    int openError;   // what opening the file for reading gives, 0 when it opens
    bool legacy;
};

int OpenForReadingError(const QString& path) {
    int fd = -1;
    const int err = sys::OpenFileForReading(QFile::encodeName(path).toStdString(), UINT64_MAX, fd);
    if (fd >= 0) ::close(fd);
    return err;
}

// The message of a file that cannot be read: which file, and why.
AppError RefusalFailure(const QString& path, const ReadRefusal& refusal) {
    const QString source = QStringLiteral("CAppResults.LoadResults");
    if (refusal.legacy && refusal.hr == E_FAIL && refusal.openError == 0)
        return AppError(refusal.hr,
                        ModGlobal::TranslateText(QStringLiteral("The file '%1%' cannot be read: it is damaged, or it is "
                                                                "not a legacy results file."),
                                                 path),
                        source);
    const QString cause = refusal.openError != 0 ? FileReadCause(refusal.openError) : ComFailure(refusal.hr).Description;
    return ReadFailure(refusal.hr, path, cause, source);
}

QString FiberIdOf(IFiberTest* fiber) {
    com::Bstr id;
    Check(fiber->get_FiberId(&id));
    return ToQString(id);
}

}  // namespace

CAppResults::CAppResults(ResultsShell& shell) : m_shell(shell) {
    m_random = [engine = std::minstd_rand(), distribution = std::uniform_real_distribution<float>(0.0f, 1.0f)]() mutable {
        float r = distribution(engine);
        return r < 1.0f ? r : 0.0f;
    };
    m_clock = [] { return com::LocalNowAsDate(); };
    Init();
}

CAppResults::~CAppResults() {
    // Dispersion, loss, ORL and power fillers, then the cable.
    m_fillCD.reset();
    m_fillLoss.reset();
    m_fillOrl.reset();
    m_fillPower.reset();
    // The program's one unit converter goes with the document (made again on next use).
    ModuleAutoDigit::ReleaseSharedMetrand();
    m_cable = nullptr;
}

void CAppResults::Init() {
    m_cable = CreateObject<ICable>(CLSID_Cable);
    InitPart2();
}

void CAppResults::InitPart2() {
    m_fillLoss = std::make_unique<CFillLoss>(m_shell);
    m_fillOrl = std::make_unique<CFillOrl>(m_shell);
    m_fillPower = std::make_unique<CFillPower>(m_shell);
    m_fillCD = std::make_unique<CFillCD>(m_shell);
    m_fillLoss->Results(m_cable.Get());
    m_fillOrl->Results(m_cable.Get());
    m_fillPower->Results(m_cable.Get());
    m_fillCD->Results(m_cable.Get());
}

com::ComPtr<ICableInformation> CAppResults::CableInfo() const {
    com::ComPtr<ICableInformation> info;
    Check(m_cable->get_CableInformation(&info));
    return info;
}

com::ComPtr<IJobInformation> CAppResults::JobInfo() const {
    com::ComPtr<IJobInformation> info;
    Check(m_cable->get_JobInformation(&info));
    return info;
}

void CAppResults::ApplyCustomTitles() {
    CAppConfig& config = m_shell.Config();
    const auto cable = CableInfo();
    const auto job = JobInfo();
    Check(cable->put_CustomTitle1(ToBstr(config.CableCustom1()).Get()));
    Check(cable->put_CustomTitle2(ToBstr(config.CableCustom2()).Get()));
    Check(job->put_CustomTitle3(ToBstr(config.JobCustom1()).Get()));
    Check(job->put_CustomTitle4(ToBstr(config.JobCustom2()).Get()));
}

void CAppResults::RefreshView(bool opened) {
    if (!m_panels.view) return;
    // The list refilled without applying its selection: the set is applied once, by the
    // selection that follows (applying it twice drew every grid twice).
    m_panels.view->FillThreshold(true);
    m_panels.view->UpdateCustomFields();
    // The set applied is the one the list shows, the grids and exports judge by and a save
    // writes: the current set of the settings, else, for a file just opened, the file's own.
    CAppThreshold& sets = m_shell.Thresholds();
    CThreshold* set = sets.Current();
    if (!set && opened) set = &sets.FileDefault();
    m_panels.view->ThresholdSelect(set);
}

void CAppResults::ForgetFile() {
    m_onDisk.reset();
}

std::optional<CAppResults::DiskContent> CAppResults::ReadDiskContent(const QString& path) {
    // One descriptor for the type, the size and the bytes: what is judged is the file read,
    // found as every file of ours is (never through another user's link in a shared folder),
    // and only a regular file, judged before it is opened (a pipe or a device is never opened).
    // No more is read than a load of a results file would take: a larger file is not what was
    // read or written here, and is known as such at once, from its size.
    const DiskContent beyondBound{path, -1, {}, true};
    int fd = -1;
    struct stat status {};
    if (const int err = sys::OpenFileForReading(QFile::encodeName(path).toStdString(), registryfile::kMaxFileSize, fd,
                                                &status)) {
        if (err == EFBIG) return beyondBound;
        return std::nullopt;
    }
    const std::shared_ptr<void> closer(nullptr, [fd](void*) { ::close(fd); });
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        size += got;
        // Grown beyond the bound while it is read: no more of it is read.
        if (static_cast<std::uint64_t>(size) > registryfile::kMaxFileSize) return beyondBound;
        hash.addData(QByteArrayView(buffer, got));
    }
    return DiskContent{path, size, hash.result()};
}

bool CAppResults::ChangedOnDisk(const QString& path) const {
    if (!m_onDisk || path != m_onDisk->path) return false;
    // A file that is gone or cannot be read holds nobody's work that a save would replace; the
    // save itself reports what stops it.
    const std::optional<DiskContent> now = ReadDiskContent(path);
    if (!now) return false;
    // A file larger than any read or written here is another one now.
    if (now->beyondBound || m_onDisk->beyondBound) return true;
    return now->size != m_onDisk->size || now->digest != m_onDisk->digest;
}

void CAppResults::ResetFile() {
    ForgetFile();
    m_shell.SetWorkFile(QString());
    m_shell.SetWorkFileModified(false);
    m_cable = nullptr;
    Init();
    Check(CableInfo()->put_CableId(com::Bstr(u"").Get()));
    CAppConfig& config = m_shell.Config();
    config.SetCableNameCounterPart(config.CableNameCounterPart() + 1);
    m_shell.ShowNextFiberName();
    ApplyCustomTitles();
    com::ComPtr<IThreshold> threshold;
    Check(m_cable->get_Threshold(&threshold));
    m_shell.Thresholds().CopyToDefault(threshold.Get());
    RefreshGrids();
    UpdateNextFiberCableInfo();
    m_shell.SetWorkFileGeneratedName(true);
    RefreshView();
    m_shell.SetWorkFileModified(false);
}

void CAppResults::SaveResults(const QString& path) {
    if (path.right(5).toUpper() == QStringLiteral(".OLTS")) {
        // The cable is written with the threshold set applied to it: the set shown and judged by.
        auto bypass = CreateObject<ITesselBypass>(CLSID_TesselBypass);
        const HRESULT hr = bypass->WriteData(ToBstr(path).Get(), ToBstr(kRoot).Get(), m_cable.Get(), VARIANT_TRUE);
        if (FAILED(hr)) throw WriteFailure(path, hr, QStringLiteral("CAppResults.SaveResults"));
        // What was written, judged while the write's lock still holds the file.
        m_onDisk = ReadDiskContent(path);
        m_shell.SetWorkFile(path);
        m_shell.SetWorkFileGeneratedName(false);
        UpdateNextFiberCableInfo();
        m_shell.SetWorkFileModified(false);
        return;
    }
    std::unique_ptr<ResultsExporter> converter = m_shell.NewConverter();
    if (!converter)
        throw AppError(kErrorNotSupported, ModGlobal::TranslateText(QStringLiteral("No exporter is available for '%1%'."), path),
                       QStringLiteral("CAppResults.SaveResults"));
    converter->ExportToFile(m_cable.Get(), path);
}

void CAppResults::UpdateNextFiberCableInfo() {
    com::Bstr id;
    Check(CableInfo()->get_CableId(&id));
    const QString name = ToQString(id);
    for (INextFiber* panel : {m_panels.nextFiberPower, m_panels.nextFiberOrl, m_panels.nextFiberBisweep})
        if (panel) panel->SetCableName(name);
}

QString CAppResults::ResultsFileName() const {
    if (!m_shell.WorkFile().isEmpty()) return m_shell.WorkFile();
    return m_shell.Config().DataPath() + QLatin1Char('/') + m_shell.Config().CableName() + QStringLiteral(".OLTS");
}

void CAppResults::LoadResults(const QString& path) {
    ForgetFile();
    m_shell.SetWorkFile(path);
    m_shell.SetWorkFileModified(false);
    m_shell.SetWorkFileGeneratedName(false);
    // Waiting paints and the apartment's calls, but no click in the middle of an open.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // The reading itself.
    std::optional<DiskContent> onDisk;
    try {
        const QString label = ModGlobal::TranslateText(QStringLiteral("Opening %1%"), path);
        if (path.right(4).toLower() == QStringLiteral(".dat")) {
            com::ComPtr<ICable> read;
            std::optional<ReadRefusal> refused;
            m_shell.RunLongWork(label, [&] {
                auto reader = CreateObject<IReader>(CLSID_Reader7716);
                Check(reader->put_FileName(ToBstr(path).Get()));
                if (const HRESULT hr = reader->Read(&read); FAILED(hr)) {
                    refused = ReadRefusal{hr, hr == E_FAIL ? OpenForReadingError(path) : 0, true};
                    return;
                }
                onDisk = ReadDiskContent(path);
            });
            if (refused) throw RefusalFailure(path, *refused);
            m_cable = read;
            InitPart2();
        } else {
            Init();
            const com::ComPtr<ICable> cable = m_cable;
            std::optional<ReadRefusal> refused;
            m_shell.RunLongWork(label, [&] {
                // Released at once, and with it the lock the read took.
                auto bypass = CreateObject<ITesselBypass>(CLSID_TesselBypass);
                if (const HRESULT hr = bypass->ReadData(ToBstr(path).Get(), ToBstr(kRoot).Get(), cable.Get(), VARIANT_TRUE);
                    FAILED(hr)) {
                    refused = ReadRefusal{hr, OpenForReadingError(path), false};
                    return;
                }
                // What was read, judged while the read's lock still holds the file.
                onDisk = ReadDiskContent(path);
            });
            if (refused) throw RefusalFailure(path, *refused);
        }
    } catch (...) {
        // The new document first: while the message is shown, the title names no file.
        const CError failure;
        AfterFailedOpen(path, false);
        m_shell.ShowErrMessage(failure);
        m_shell.LogError2(QStringLiteral("CAppResults.LoadResults"), failure);
        return;
    }

    m_onDisk = onDisk;
    try {
        ApplyCustomTitles();
        com::ComPtr<IThreshold> threshold;
        Check(m_cable->get_Threshold(&threshold));
        m_shell.Thresholds().CopyToDefault(threshold.Get());
        RefreshView(true);
        // Filling the information pages and applying the threshold set are not the user's
        // changes: a file just opened has none.
        m_shell.SetWorkFileModified(false);
        LONG count = 0;
        Check(m_cable->get_Count(&count));
        m_shell.LogInfo(QStringLiteral("Opened %1: %2 fiber tests shown").arg(path).arg(count),
                        QStringLiteral("CAppResults.LoadResults"));
    } catch (...) {
        const CError failure;
        if (failure.Number == kGridFillFailed) {
            AfterFailedOpen(path, true);
            return;
        }
        m_shell.ShowErrMessage(failure);
        m_shell.LogError2(QStringLiteral("CAppResults.LoadResults"), failure);
    }
}

void CAppResults::AfterFailedOpen(const QString& path, bool dataFailure) {
    // An open that failed leaves a new untitled document, as a reset does: a later save asks
    // for a name instead of writing somewhere the user never chose. Its refresh runs once,
    // whatever fails in it.
    ForgetFile();
    m_shell.SetWorkFile(QString());
    try {
        Init();
        ForEachTested([](ITestedFiberList& list) { list.ResetList(); });
        RefreshView();
    } catch (...) {
    }
    m_shell.SetWorkFileGeneratedName(true);
    m_shell.SetWorkFileModified(false);
    if (dataFailure) {
        m_shell.ShowMessage(ResultsShell::Icon::Stop,
                            ModGlobal::TranslateText(QStringLiteral("An error occurred while processing the data.%nl%%nl%"
                                                                    "Data file named '%1%' may be corrupt."),
                                                     path),
                            ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle);
    }
}

void CAppResults::RefreshGrids() {
    Check(m_cable->SortFiberTest());
    if (m_panels.view) {
        m_fillOrl->FillFlexGrid(m_panels.view->GridOrl());
        m_fillLoss->FillFlexGrid(m_panels.view->GridLoss());
        m_fillPower->FillFlexGrid(m_panels.view->GridPower());
        m_fillCD->FillFlexGrid(m_panels.view->GridCD());
    }
    ForEachTested([](ITestedFiberList& list) { list.ResetList(); });
    QStringList names;
    LONG count = 0;
    Check(m_cable->get_Count(&count));
    for (LONG n = 1; n <= count; ++n) {
        com::ComPtr<IFiberTest> fiber;
        Check(m_cable->get_Item(n, &fiber));
        names.append(FiberIdOf(fiber.Get()));
    }
    ForEachTested([&](ITestedFiberList& list) { list.AddTestedFibers(names, 1); });
    if (m_panels.view) {
        m_panels.view->FillCableInfo();
        m_panels.view->FillJobInfo();
    }
}

void CAppResults::ForEachTested(const std::function<void(ITestedFiberList&)>& action) const {
    for (ITestedFiberList* list : {m_panels.testedFiberBisweep, m_panels.testedFiberOrl, m_panels.testedFiberPowerMeter})
        if (list) action(*list);
}

LONG CAppResults::NextFiberNumber() const {
    // The lists ignore the number; a box that holds no number gives 0.
    if (!m_panels.nextFiberBisweep) return 0;
    return m_panels.nextFiberBisweep->FiberNumber().trimmed().toLong();
}

LONG CAppResults::PositionOf(const QString& fiberId) const {
    LONG position = -1;
    Check(m_cable->get_IndexOfFiberID(ToBstr(fiberId).Get(), &position));
    return position;
}

com::ComPtr<IFiberTest> CAppResults::TestAt(LONG position, const QString& fiberId) const {
    LONG count = 0;
    Check(m_cable->get_Count(&count));
    if (position < 1 || position > count) return nullptr;
    com::ComPtr<IFiberTest> fiber;
    Check(m_cable->get_Item(position, &fiber));
    if (FiberIdOf(fiber.Get()) != fiberId) return nullptr;
    return fiber;
}

QString CAppResults::FormatFiberNumber(const QString& fiberId) const {
    const QString padded = fiberId.left(15).leftJustified(15, QLatin1Char(' '));
    for (int n = 1; n <= 100000; ++n) {
        const QString candidate = padded + QLatin1Char('(') + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')) + QLatin1Char(')');
        if (PositionOf(candidate) == -1) return candidate;
    }
    return QString();
}

void CAppResults::AddSimulated(Simulated kind, const QString& fiberId, bool lists) {
    // The test is made whole before it joins the cable: a failure on the way leaves the
    // cable as it was.
    auto fiber = CreateObject<IFiberTest>(CLSID_FiberTest);
    auto result = Query<IResult>(fiber);
    Check(fiber->put_Date(m_clock()));
    Check(fiber->put_DeltaTimer(7.77));
    const QString id = PositionOf(fiberId) != -1 ? FormatFiberNumber(fiberId) : fiberId;
    Check(fiber->put_FiberId(ToBstr(id).Get()));
    Check(fiber->put_TemperatureA(7.771));
    Check(fiber->put_TemperatureB(7.772));
    Check(fiber->put_BranchCfg(EBRANCH_SIDE_BY_SIDE));
    Check(fiber->put_Comment(ToBstr(kComment).Get()));
    const LONG types[] = {ETYPE_BISWEEP_TEST, ETYPE_ORL_TEST, ETYPE_POWER_TEST, ETYPE_IL_TEST};
    Check(fiber->put_Type(types[static_cast<int>(kind)]));
    const VARIANT_BOOL yes = VARIANT_TRUE;
    if (kind == Simulated::Bisweep) {
        struct Key {
            double display;
            LONG direction;
            double source;
        };
        static constexpr Key kKeys[] = {
            {1.31e-6, EDIR_A_TO_B, 1.31011e-6}, {1.31e-6, EDIR_B_TO_A, 1.31011e-6},
            {1.55e-6, EDIR_A_TO_B, 1.55011e-6}, {1.8e-6, EDIR_B_TO_A, 1.55011e-6},
        };
        LONG keys[4] = {};
        for (LONG& key : keys) Check(result->CreateNewResult(&key));
        for (int i = 0; i < 4; ++i) {
            const LONG k = keys[i];
            Check(result->put_DisplayWavelength(k, kKeys[i].display));
            Check(result->put_Direction(k, kKeys[i].direction));
            Check(result->put_SourceWavelength(k, kKeys[i].source));
            Check(result->SetGroupDelayResult(k, 1000.12, yes, yes));
            const double rIl = m_random();
            Check(result->SetInsertionLossBisweepResult(k, 0.001, rIl * 100 * 1e-7, 1e-8, yes, yes));
            const double rOrl = m_random();
            Check(result->SetOrlBisweepResult(k, 0.001, rOrl * 100 * (i == 0 ? 1e-6 : 1e-7), 1e-9, 1e-6, yes, yes));
        }
    } else {
        LONG k = 0;
        Check(result->CreateNewResult(&k));
        Check(result->put_Direction(k, EDIR_A_TO_B));
        if (kind == Simulated::Orl) {
            const double r = m_random();
            Check(result->SetOrlResult(k, 0.001, (r * 100 + 1) * 1e-7, 5e-8, 1e-7, yes, yes));
        } else if (kind == Simulated::Power) {
            const double r = m_random();
            Check(result->SetPowerResult(k, (r * 100 + 1) * 0.001, 0, 0, 0, yes, yes));
        }
        const double r = m_random();
        const bool at1310 = r + 1 > 1.5;
        Check(result->put_DisplayWavelength(k, at1310 ? 1.31e-6 : 1.55e-6));
        Check(result->put_SourceWavelength(k, at1310 ? 1.31011e-6 : 1.56e-6));
    }

    Check(m_cable->AddFiberTest(fiber.Get()));
    m_shell.SetWorkFileModified(true);
    Check(m_cable->SortFiberTest());
    if (lists) {
        for (ITestedFiberList* list : {m_panels.testedFiberBisweep, m_panels.testedFiberPowerMeter, m_panels.testedFiberOrl})
            if (list) list->AddTestedFiber(id, NextFiberNumber(), 2);
    }
    if (m_panels.view) {
        m_fillLoss->InsertFiber(m_panels.view->GridLoss(), result.Get(), fiber.Get());
        m_fillOrl->InsertFiber(m_panels.view->GridOrl(), result.Get(), fiber.Get());
        m_fillPower->InsertFiber(m_panels.view->GridPower(), result.Get(), fiber.Get());
        m_fillCD->InsertFiber(m_panels.view->GridCD(), result.Get(), fiber.Get());
    }
}

void CAppResults::AddBisweepResults(const QString& fiberId) {
    AddSimulated(Simulated::Bisweep, fiberId, true);
}

void CAppResults::AddCDResults() {
    AddSimulated(Simulated::Bisweep, QStringLiteral("fiber 0"), false);
}

void CAppResults::AddOrlResults(const QString& fiberId) {
    AddSimulated(Simulated::Orl, fiberId, true);
}

void CAppResults::AddPowerResults(const QString& fiberId) {
    AddSimulated(Simulated::Power, fiberId, true);
}

void CAppResults::AddIlResults(const QString& fiberId) {
    AddSimulated(Simulated::Il, fiberId, true);
}

LONG CAppResults::ChangeFiberID(const QString& oldId, const QString& newId) {
    return ChangeFiberID(PositionOf(oldId), oldId, newId);
}

LONG CAppResults::ChangeFiberID(LONG position, const QString& oldId, const QString& newId) {
    const com::ComPtr<IFiberTest> fiber = TestAt(position, oldId);
    if (!fiber) return 1;
    if (oldId == newId) return 0;
    if (PositionOf(newId) != -1) return 2;
    Check(fiber->put_FiberId(ToBstr(newId).Get()));
    Check(m_cable->SortFiberTest());
    const auto result = Query<IResult>(fiber);
    if (m_panels.view) {
        m_fillLoss->ModifyFiber(m_panels.view->GridLoss(), position, result.Get(), fiber.Get());
        m_fillOrl->ModifyFiber(m_panels.view->GridOrl(), position, result.Get(), fiber.Get());
        m_fillPower->ModifyFiber(m_panels.view->GridPower(), position, result.Get(), fiber.Get());
        m_fillCD->ModifyFiber(m_panels.view->GridCD(), position, result.Get(), fiber.Get());
    }
    const std::initializer_list<ITestedFiberList*> lists = {m_panels.testedFiberBisweep, m_panels.testedFiberPowerMeter,
                                                            m_panels.testedFiberOrl};
    for (ITestedFiberList* list : lists)
        if (list) list->RemoveTestedFiber(position);
    for (ITestedFiberList* list : lists)
        if (list) list->AddTestedFiber(newId, NextFiberNumber(), 2);
    m_shell.SetWorkFileModified(true);
    return 0;
}

LONG CAppResults::DeleteResults(const QString& fiberId) {
    return DeleteResults(PositionOf(fiberId), fiberId);
}

LONG CAppResults::DeleteResults(LONG position, const QString& fiberId) {
    m_shell.SetWorkFileModified(true);
    if (!TestAt(position, fiberId)) return 1;
    Check(m_cable->RemoveFiberTest(position));
    if (m_panels.view) {
        m_fillLoss->RemoveFiber(m_panels.view->GridLoss(), position);
        m_fillOrl->RemoveFiber(m_panels.view->GridOrl(), position);
        m_fillPower->RemoveFiber(m_panels.view->GridPower(), position);
        m_fillCD->RemoveFiber(m_panels.view->GridCD(), position);
    }
    for (ITestedFiberList* list : {m_panels.testedFiberBisweep, m_panels.testedFiberPowerMeter, m_panels.testedFiberOrl})
        if (list) list->RemoveTestedFiber(position);
    return 0;
}

void CAppResults::ChangeFiberComment(const QString& fiberId, const QString& comment) {
    ChangeFiberComment(PositionOf(fiberId), fiberId, comment);
}

void CAppResults::ChangeFiberComment(LONG position, const QString& fiberId, const QString& comment) {
    const com::ComPtr<IFiberTest> fiber = TestAt(position, fiberId);
    if (!fiber) return;
    Check(fiber->put_Comment(ToBstr(comment).Get()));
    m_shell.SetWorkFileModified(true);
}

}  // namespace lossdesk
