// End to end: Cablecart, the real handheld reader, the driver and the serial link, to the
// handheld peer on a pseudo-terminal. Three stored cables (an empty ID and two equal IDs) are
// listed under unique names and transferred to CSV and to results files; the results files
// load in Tallyworks with the peer's values and the CSV parses with Python's csv module.
#include <sys/resource.h>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <csignal>
#include <cstdlib>

#include "PeerProcess.h"
#include "com/enumvariant.h"
#include "com/runtime.h"
#include "system/process.h"
#include "handheld_scenario.h"
#include "window_support.h"
#include "windows/frmSetup.h"

namespace {

using cartpeer::PeerCable;
using cartpeer::PeerFibre;

const std::vector<PeerCable>& Cables() {
    static const std::vector<PeerCable> cables = {
        {11, "NORTH", {{"F1", 1.31e-6f, 1.31e-6f, 0.0009765625f}, {"F2", 1.55e-6f, 1.55e-6f, 0.00048828125f}}},
        {12, "", {{"X1"}}},
        {13, "NORTH", {{"G1"}, {"G2"}, {"G3"}}},
    };
    return cables;
}

// The program (real components) with the handheld's port mapped to the peer's terminal.
struct PeerCart {
    static constexpr unsigned kPort = 210;
    explicit PeerCart(const std::vector<PeerCable>& cables = Cables()) : peer(cartpeer::Scenario(cables)) {
        EXPECT_FALSE(peer.SlavePath().empty());
        carttest::MapPort(kPort, peer.SlavePath());
        carttest::Program::Options options;
        options.ports = carttest::Ports({QStringLiteral("COM%1").arg(kPort)});
        program = std::make_unique<carttest::Program>(options);
        dest = program->Root().Sub("dest");
        modMain::g_oSettings->SetDestPath(dest);
        modMain::g_oSettings->SetComPort(kPort);
        modMain::g_oSettings->SetBaudRate(115200);
        window = std::make_unique<frmMain>();
        window->resize(720, 420);
        window->show();
    }
    ~PeerCart() {
        window.reset();
        program.reset();
        carttest::MapPort(kPort, "");
    }
    bool Connect() {
        window->cmdConnect_Click();
        return carttest::WaitUntil([&] { return !window->IsConnecting(); }, 60000) && window->IsConnected();
    }
    QStringList Column(int c) const {
        QStringList out;
        for (int i = 0; i < window->lvCables->topLevelItemCount(); ++i) out << window->lvCables->topLevelItem(i)->text(c);
        return out;
    }
    int CheckedCount() const { return window->CountCheckedItems(); }
    void Output(int type) {
        window->cboDestType->setCurrentIndex(type);
        window->cboDestType_Click();
    }
    QString Status() const { return window->sbarStatus->Panel("main")->Text(); }
    std::size_t FibresRead() {
        std::size_t n = 0;
        for (const auto& e : peer.Events())
            if (peer::PeerProcess::IsEvent(e, "frame") && peer::PeerProcess::Field(e, "payload").rfind("fba7", 0) == 0) ++n;
        return n;
    }

    peer::PeerProcess peer;
    std::unique_ptr<carttest::Program> program;
    QString dest;
    std::unique_ptr<frmMain> window;
};

// Types a prefix into the settings dialog, ticked, and presses OK; true when the dialog closed.
bool SetPrefixInTheSettings(frmMain& window, const QString& prefix) {
    frmSetup setup(&window);
    setup.show();
    setup.chkPrefix->setChecked(true);
    setup.txtPrefix->clear();
    QTest::keyClicks(setup.txtPrefix, prefix);
    setup.cmdOK->click();
    return setup.result() == QDialog::Accepted;
}

// The files of a folder as a file dialog lists them (no hidden ones), and all of them.
QStringList Listed(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }
QStringList AllFiles(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

QString Name(const char* cable, const char* extension) {
    return QStringLiteral("QUORVEL_%1_2010-03-01_15-10.%2").arg(cable, extension);
}

// The fibre tests of a results file, read back through Tallyworks.
com::ComPtr<ICable> Load(const QString& path) {
    com::ComPtr<ICable> cable;
    EXPECT_EQ(com::CreateInstance(CLSID_Cable, cable.ReleaseAndGetAddressOf()), S_OK);
    com::ComPtr<ITesselBypass> bypass;
    EXPECT_EQ(com::CreateInstance(CLSID_TesselBypass, bypass.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(bypass->ReadData(com::Bstr::FromUtf8(path.toStdString()), com::Bstr(u"OLTS7740"), cable.Get(), VARIANT_TRUE),
              S_OK);
    return cable;
}

std::vector<com::ComPtr<IFiberTest>> Fibres(ICable* cable) {
    std::vector<com::ComPtr<IFiberTest>> out;
    LONG count = 0;
    cable->get_Count(&count);
    com::ComPtr<IUnknown> unknown;
    cable->get__NewEnum(&unknown);
    com::ComPtr<IEnumVARIANT> items;
    if (!unknown || FAILED(unknown.As(items))) return out;
    for (LONG i = 0; i < count; ++i) {
        com::Variant v;
        ULONG got = 0;
        if (items->Next(1, &v, &got) != S_OK) break;
        com::ComPtr<IFiberTest> fibre;
        if (v.vt == VT_DISPATCH && v.pdispVal) v.pdispVal->QueryInterface(IFiberTest::iid, fibre.ReleaseAndGetVoidAddress());
        out.push_back(fibre);
    }
    return out;
}

}  // namespace

TEST(EndToEnd, TheHandheldsCablesListedAndTransferredToCsvAndResultsFiles) {
    PeerCart cart;
    ASSERT_TRUE(cart.Connect()) << cart.program->Ask().messages.size();
    EXPECT_EQ(cart.Column(0), (QStringList{"NORTH", "Cable000", "NORTH_001"}));
    EXPECT_EQ(cart.Column(1), (QStringList{"2", "1", "3"}));
    EXPECT_EQ(cart.CheckedCount(), 3);
    EXPECT_EQ(cart.window->sbarStatus->Panel("connection")->PictureKey(), "connected");

    // To CSV.
    cart.Output(1);
    cart.window->RunConversion();
    EXPECT_EQ(cart.Status(), "Conversion complete. 3 of 3 cables transferred.");
    EXPECT_EQ(cart.Column(2), (QStringList{Name("NORTH", "csv"), Name("Cable000", "csv"), Name("NORTH_001", "csv")}));
    for (const QString& file : cart.Column(2)) {
        SCOPED_TRACE(file.toStdString());
        int err = 0, code = -1;
        const pid_t pid = sys::StartProcess(OLTS_PYTHON3,
                                            {"-c",
                                             "import csv, sys\n"
                                             "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                                             "assert rows and any(len(r) > 1 for r in rows), rows\n",
                                             (cart.dest + "/" + file).toStdString()},
                                            err);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(sys::WaitProcess(pid, 60000, code));
        EXPECT_EQ(code, 0) << "Python's csv module refused the file";
    }

    // To results files, every row checked again.
    cart.window->lvCables_ColumnClick(0);
    ASSERT_EQ(cart.CheckedCount(), 3);
    cart.Output(0);
    cart.window->RunConversion();
    EXPECT_EQ(cart.Status(), "Conversion complete. 3 of 3 cables transferred.");
    const struct {
        const char* name;
        std::u16string id;
        std::size_t cable;
    } expected[] = {{"NORTH", u"NORTH", 0}, {"Cable000", u"", 1}, {"NORTH_001", u"NORTH", 2}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const com::ComPtr<ICable> cable = Load(cart.dest + "/" + Name(e.name, "olts"));
        ASSERT_TRUE(cable);
        com::ComPtr<ICableInformation> info;
        cable->get_CableInformation(&info);
        BSTR id = nullptr;
        info->get_CableId(&id);
        EXPECT_EQ(std::u16string(com::Bstr::Copy(id).View()), e.id);
        SysFreeString(id);
        const auto& peerFibres = Cables()[e.cable].fibres;
        const auto fibres = Fibres(cable.Get());
        ASSERT_EQ(fibres.size(), peerFibres.size());
        for (std::size_t f = 0; f < fibres.size(); ++f) {
            ASSERT_TRUE(fibres[f]);
            BSTR fid = nullptr;
            fibres[f]->get_FiberId(&fid);
            EXPECT_EQ(com::Bstr::Copy(fid).ToUtf8(), peerFibres[f].id);
            SysFreeString(fid);
            com::ComPtr<IResult> result;
            ASSERT_EQ(fibres[f].As(result), S_OK);
            double power = 0, wavelength = 0;
            result->get_Power(0, &power);
            result->get_DisplayWavelength(0, &wavelength);
            EXPECT_EQ(power, static_cast<double>(peerFibres[f].power));
            EXPECT_EQ(wavelength, static_cast<double>(peerFibres[f].displayWavelength));
        }
    }

    // A second run transfers nothing: every row was transferred.
    const std::size_t read = cart.FibresRead();
    EXPECT_EQ(read, 12u) << "each fibre read once per run";
    const QStringList files = QDir(cart.dest).entryList(QDir::Files);
    cart.window->RunConversion();
    EXPECT_EQ(cart.FibresRead(), read);
    EXPECT_EQ(QDir(cart.dest).entryList(QDir::Files), files);
    EXPECT_TRUE(cart.program->Ask().messages.empty());

    // Disconnecting closes the line.
    cart.window->cmdConnect_Click();
    EXPECT_TRUE(cart.peer.WaitFor([](const std::string& e) { return peer::PeerProcess::IsEvent(e, "closed"); }));
}

// No output file is hidden: a cable name or a prefix that begins with "." begins with "_" in
// the written name, and the settings dialog says so of such a prefix.
TEST(EndToEnd, NoOutputFileNameBeginsWithADot) {
    PeerCart cart({{21, ".cfg", {{"A1"}}}, {22, "...", {{"B1"}}}, {23, "NORTH", {{"C1"}}}});
    modMain::g_oSettings->SetUsePrefix(false);
    modMain::g_oSettings->SetAppendDate(false);
    ASSERT_TRUE(cart.Connect());
    EXPECT_EQ(cart.Column(0), (QStringList{"_cfg", "_..", "NORTH"}));
    cart.Output(0);
    cart.window->RunConversion();
    EXPECT_EQ(cart.Status(), "Conversion complete. 3 of 3 cables transferred.");
    const QStringList written{"NORTH.olts", "_...olts", "_cfg.olts"};
    EXPECT_EQ(Listed(cart.dest), written);
    EXPECT_EQ(AllFiles(cart.dest), written) << "nothing hidden";
    EXPECT_TRUE(cart.program->Ask().messages.empty());

    // The prefix ".lab", typed in the settings dialog: the example and a message say what the
    // names begin with, and the prefix is kept as typed.
    ASSERT_TRUE(SetPrefixInTheSettings(*cart.window, ".lab"));
    ASSERT_EQ(cart.program->Ask().messages.size(), 1u);
    EXPECT_EQ(cart.program->Ask().messages[0].text.toStdString(),
              "A file whose name begins with \".\" is hidden, so the output file names begin with \"_\" instead (for "
              "example \"_lab_Cable001.olts\").");
    EXPECT_EQ(modMain::g_oSettings->Prefix(), ".lab");
    cart.window->lvCables_ColumnClick(0);
    ASSERT_EQ(cart.CheckedCount(), 3);
    cart.window->RunConversion();
    EXPECT_EQ(cart.Status(), "Conversion complete. 3 of 3 cables transferred.");
    const QStringList both{"NORTH.olts", "_...olts", "_cfg.olts", "_lab_NORTH.olts", "_lab__...olts", "_lab__cfg.olts"};
    EXPECT_EQ(Listed(cart.dest), both);
    EXPECT_EQ(AllFiles(cart.dest), both) << "nothing hidden";
}

// A prefix with a "/" or a "\" would make every output name one of another folder, which the
// export refuses: the settings dialog keeps it from being stored and says why; the prefix as
// corrected is stored and the cables are written under it.
TEST(EndToEnd, APrefixThatHoldsASeparatorIsRefusedInTheSettings) {
    PeerCart cart({{51, "NORTH", {{"F1"}}}});
    modMain::g_oSettings->SetAppendDate(false);
    for (const QString& prefix : {QStringLiteral("LAB/NORTH"), QStringLiteral("LAB\\NORTH"), QStringLiteral("/")}) {
        SCOPED_TRACE(prefix.toStdString());
        EXPECT_FALSE(SetPrefixInTheSettings(*cart.window, prefix)) << "the dialog stays open";
        ASSERT_EQ(cart.program->Ask().messages.size(), 1u);
        EXPECT_EQ(cart.program->Ask().messages[0].text.toStdString(),
                  "The prefix cannot hold \"/\" or \"\\\": the output file names would name files in other "
                  "folders.\n\nPlease enter a prefix without them.");
        EXPECT_EQ(modMain::g_oSettings->Prefix(), "QUORVEL") << "nothing stored";
        cart.program->Ask().messages.clear();
    }
    ASSERT_TRUE(SetPrefixInTheSettings(*cart.window, "LAB_NORTH"));
    EXPECT_TRUE(cart.program->Ask().messages.empty());
    ASSERT_TRUE(cart.Connect());
    cart.Output(0);
    cart.window->RunConversion();
    EXPECT_EQ(cart.Status(), "Conversion complete. 1 of 1 cables transferred.");
    EXPECT_EQ(Listed(cart.dest), QStringList{"LAB_NORTH_NORTH.olts"});
}

// A name longer than the file system takes, and a full disk, are reported as such for every
// output type, and nothing is written. The settings dialog keeps a prefix that leaves no room
// for a cable's name from being stored.
TEST(EndToEnd, ANameTooLongAndAFullDiskAreSaidSo) {
    PeerCart cart({{31, "NORTH", {{"F1"}}}});
    const QString longPrefix(280, QLatin1Char('p'));
    EXPECT_FALSE(SetPrefixInTheSettings(*cart.window, longPrefix)) << "the dialog stays open";
    ASSERT_EQ(cart.program->Ask().messages.size(), 1u);
    EXPECT_EQ(cart.program->Ask().messages[0].text.toStdString(),
              "The prefix is too long: output file names would have no room for the cable names.\n\nPlease enter a "
              "prefix of at most 205 bytes (UTF-8).");
    EXPECT_EQ(modMain::g_oSettings->Prefix(), "QUORVEL") << "nothing stored";
    cart.program->Ask().messages.clear();

    const auto failure = [](HRESULT number, const char* description) {
        return "An unexpected error occurred!\n\nError N:" + std::to_string(static_cast<qint32>(number)) +
               "\nDescription: " + description + "\n\nDo you want to continue?";
    };
    struct Case {
        const char* what;
        int output;
        bool fullDisk;   // else the prefix stored before leaves no room for the name
        HRESULT number;
        const char* description;
    };
    const HRESULT tooLong = HRESULT_FROM_WIN32(206), full = MakeHResult(0x80030070);
    const Case cases[] = {
        {"results file, name too long", 0, false, tooLong, "The filename or extension is too long."},
        {"CSV file, name too long", 1, false, tooLong, "The filename or extension is too long."},
        {"text file, name too long", 2, false, tooLong, "The filename or extension is too long."},
        {"XML report, name too long", 3, false, tooLong, "The filename or extension is too long."},
        {"CSV file, full disk", 1, true, full, "There is insufficient disk space to complete operation."},
        {"XML report, full disk", 3, true, full, "There is insufficient disk space to complete operation."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modMain::g_oSettings->SetPrefix(c.fullDisk ? QStringLiteral("LAB") : longPrefix);
        cart.window->UpdateFromSettings();
        ASSERT_TRUE(cart.window->IsConnected() || cart.Connect());
        cart.Output(c.output);
        ASSERT_EQ(cart.CheckedCount(), 1);
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        if (c.fullDisk) {   // a file-size limit fails the writes as a full disk does
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            small.rlim_cur = 64;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        cart.window->RunConversion();
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        ::signal(SIGXFSZ, SIG_DFL);
        ASSERT_EQ(cart.program->Ask().messages.size(), 1u);
        EXPECT_EQ(cart.program->Ask().messages[0].text.toStdString(), failure(c.number, c.description));
        cart.program->Ask().messages.clear();
        EXPECT_EQ(cart.Status(), "Conversion complete. 0 of 1 cables transferred.");
        EXPECT_TRUE(AllFiles(cart.dest).isEmpty()) << AllFiles(cart.dest).join(' ').toStdString();
    }
}

// A folder where the output file goes is said so, in the same words for every output type (after
// the overwrite question, answered Yes), and the folder stays as it was.
TEST(EndToEnd, AFolderInTheWayIsSaidSoForEveryOutputType) {
    PeerCart cart({{41, "NORTH", {{"F1"}}}});
    ASSERT_TRUE(cart.Connect());
    const char* const extensions[] = {"olts", "csv", "txt", "xml"};
    for (int output = 0; output < 4; ++output) {
        SCOPED_TRACE(extensions[output]);
        cart.Output(output);
        const QString target = cart.dest + "/" + Name("NORTH", extensions[output]);
        ASSERT_TRUE(QDir().mkdir(target));
        ASSERT_EQ(cart.CheckedCount(), 1);
        cart.window->RunConversion();
        EXPECT_EQ(cart.program->Ask().overwriteQuestions.size(), static_cast<std::size_t>(output + 1));
        ASSERT_EQ(cart.program->Ask().messages.size(), 1u);
        EXPECT_EQ(cart.program->Ask().messages[0].text.toStdString(),
                  "An unexpected error occurred!\n\nError N:" + std::to_string(static_cast<qint32>(0x80030050)) +
                      "\nDescription: A folder of that name is in the way.\n\nDo you want to continue?");
        cart.program->Ask().messages.clear();
        EXPECT_EQ(cart.Status(), "Conversion complete. 0 of 1 cables transferred.");
        EXPECT_TRUE(QFileInfo(target).isDir());
        EXPECT_TRUE(QDir(target).isEmpty());
        EXPECT_TRUE(AllFiles(cart.dest).isEmpty()) << AllFiles(cart.dest).join(' ').toStdString();
        ASSERT_TRUE(QDir(target).removeRecursively());
    }
}

// Cables listed under one prefix are written under another set afterwards: their names are cut
// for the prefix and the date switch in force when the files are written, and stay unique.
TEST(EndToEnd, APrefixChangedAfterListingCutsTheNamesForIt) {
    const std::string a(300, 'a');
    PeerCart cart({{51, a, {{"F1"}}},
                   {52, a, {{"F2"}}},
                   {53, std::string(250, 'a') + std::string(50, 'b'), {{"F3"}}},
                   {54, std::string(300, 'c'), {{"F4"}}}});
    modMain::g_oSettings->SetPrefix(QStringLiteral("LAB"));
    ASSERT_TRUE(cart.Connect());
    const std::size_t labBudget = 255 - 33 - 4;   // "LAB_", a unique suffix, the date, ".csv"
    const QString cutForLab(static_cast<qsizetype>(labBudget), QLatin1Char('a'));
    EXPECT_EQ(cart.Column(0), (QStringList{cutForLab, cutForLab + "_001", cutForLab + "_002",
                                           QString(static_cast<qsizetype>(labBudget), QLatin1Char('c'))}));

    // The longest prefix the settings take: 16 bytes are left for a name.
    const QString prefix(205, QLatin1Char('p'));
    ASSERT_TRUE(SetPrefixInTheSettings(*cart.window, prefix));
    EXPECT_TRUE(cart.program->Ask().messages.empty());
    const QString a16(16, QLatin1Char('a')), c16(16, QLatin1Char('c'));
    EXPECT_EQ(cart.Column(0), (QStringList{a16, a16 + "_001", a16 + "_002", c16})) << "the list shows the names";
    cart.Output(1);
    cart.window->RunConversion();
    EXPECT_EQ(cart.Status(), "Conversion complete. 4 of 4 cables transferred.");
    EXPECT_TRUE(cart.program->Ask().messages.empty()) << cart.program->Ask().messages.front().text.toStdString();
    const QString date = QStringLiteral("_2010-03-01_15-10.csv");
    QStringList expected;
    for (const QString& name : {a16, a16 + "_001", a16 + "_002", c16}) expected << prefix + "_" + name + date;
    EXPECT_EQ(cart.Column(2), expected);
    expected.sort();
    EXPECT_EQ(Listed(cart.dest), expected);
    for (const QString& file : expected) EXPECT_LE(file.toUtf8().size(), 255);

    // Without the date the names have its room too.
    {
        frmSetup setup(cart.window.get());
        setup.show();
        setup.chkDateTime->click();
        ASSERT_FALSE(setup.chkDateTime->isChecked());
        setup.cmdOK->click();
        ASSERT_EQ(setup.result(), QDialog::Accepted);
    }
    const QString a33(33, QLatin1Char('a')), c33(33, QLatin1Char('c'));
    EXPECT_EQ(cart.Column(0), (QStringList{a33, a33 + "_001", a33 + "_002", c33}));
    cart.window->lvCables_ColumnClick(0);
    ASSERT_EQ(cart.CheckedCount(), 4);
    cart.window->RunConversion();
    EXPECT_EQ(cart.Status(), "Conversion complete. 4 of 4 cables transferred.");
    EXPECT_TRUE(cart.program->Ask().messages.empty());
    for (const QString& name : {a33, a33 + "_001", a33 + "_002", c33}) {
        const QString file = prefix + "_" + name + ".csv";
        EXPECT_EQ(file.toUtf8().size(), 205 + 1 + name.size() + 4);
        EXPECT_TRUE(QFile::exists(cart.dest + "/" + file)) << name.toStdString();
    }
}

// The window connected with its list, drawn by the platform in use (offscreen here, a real X
// server under xvfb-run for the picture, see CMakeLists.txt): row texts, check marks and the
// status panel are checked; with CABLECART_SCREENSHOT set, the picture is written there.
TEST(Screenshot, TheMainWindowConnectedWithItsList) {
    PeerCart cart;
    ASSERT_TRUE(cart.Connect());
    cart.window->lvCables->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    cart.window->raise();
    QTest::qWait(200);
    EXPECT_EQ(cart.Column(0), (QStringList{"NORTH", "Cable000", "NORTH_001"}));
    EXPECT_EQ(cart.CheckedCount(), 2);
    StatusPanel* connection = cart.window->sbarStatus->Panel("connection");
    EXPECT_EQ(connection->Text(), QStringLiteral("COM%1,115200").arg(PeerCart::kPort));
    EXPECT_EQ(connection->PictureKey(), "connected");
    EXPECT_EQ(cart.window->cmdConnect->text(), "Disconnect");
    const QImage picture = cart.window->grab().toImage();
    EXPECT_GE(picture.width(), 700);
    if (const char* path = std::getenv("CABLECART_SCREENSHOT"); path && *path) {
        EXPECT_TRUE(picture.save(QString::fromLocal8Bit(path), "PNG"));
    }
}
