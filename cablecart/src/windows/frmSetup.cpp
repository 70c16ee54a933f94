/*
 * Builds the widgets and layouts, connects their signals, and only then translates and fills them,
 * all before the constructor returns. InitSettings brings the stored values from
 * modMain::g_oSettings into the controls. The parts of the file name and the units then pass from
 * the controls' signals into m_oEditSettings, while the folders, port and baud rate stay in their
 * controls until OK. cmdOK_Click checks the prefix, writes both sets of values to g_oSettings and
 * saves them. g_oTranslator and g_oSettings must exist before a dialog is made, since loading it
 * dereferences both.
 */
#include "windows/frmSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/modMain.h"
#include "common/CTranslator.h"
#include "widgets/PathBox.h"
#include "windows/frmMain.h"

using modMain::FormatMessageText;

namespace {

// Returns the pointer it was given, with its own type, so that a widget can be made, named and
// stored in its typed member in one expression.
template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

// The working copy is made in the initializer list because the handlers connected below write to
// it, and they already run while Form_Load fills the controls.
frmSetup::frmSetup(QWidget* parent) : QDialog(parent), m_oEditSettings(std::make_unique<CSettings>()) {
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("Settings"));
    setFont(QFont(QStringLiteral("Tahoma")));

    // Each group box is made before its contents because it is their parent: it deletes them, and
    // the dialog in turn deletes the box.
    fraFolders = Named(new QGroupBox(QStringLiteral("Default Folders"), this), "fraFolders");
    lblFolder1 = Named(new QLabel(QStringLiteral("Source:"), fraFolders), "lblFolder1");
    txtSourcePath = Named(new PathBox(fraFolders), "txtSourcePath");
    cmdBrowseSource = Named(new QPushButton(QStringLiteral("..."), fraFolders), "cmdBrowseSource");
    lblFolder2 = Named(new QLabel(QStringLiteral("Destination:"), fraFolders), "lblFolder2");
    txtDestPath = Named(new PathBox(fraFolders), "txtDestPath");
    cmdBrowseDest = Named(new QPushButton(QStringLiteral("..."), fraFolders), "cmdBrowseDest");
    auto* folders = new QGridLayout(fraFolders);
    folders->addWidget(lblFolder1, 0, 0);
    folders->addWidget(txtSourcePath, 0, 1);
    folders->addWidget(cmdBrowseSource, 0, 2);
    folders->addWidget(lblFolder2, 1, 0);
    folders->addWidget(txtDestPath, 1, 1);
    folders->addWidget(cmdBrowseDest, 1, 2);
    // Only the column of path boxes grows with the dialog; the labels and browse buttons keep
    // their width.
    folders->setColumnStretch(1, 1);

    fraCom = Named(new QGroupBox(QStringLiteral("Communication Parameters"), this), "fraCom");
    lblComPort = Named(new QLabel(QStringLiteral("COM Port:"), fraCom), "lblComPort");
    cboComPort = Named(new QComboBox(fraCom), "cboComPort");
    lblBaud = Named(new QLabel(QStringLiteral("Baud Rate:"), fraCom), "lblBaud");
    cboBaud = Named(new QComboBox(fraCom), "cboBaud");
    auto* com = new QGridLayout(fraCom);
    com->addWidget(lblComPort, 0, 0);
    com->addWidget(cboComPort, 0, 1);
    com->addWidget(lblBaud, 1, 0);
    com->addWidget(cboBaud, 1, 1);

    fraFile = Named(new QGroupBox(QStringLiteral("Conversion Filename Format (HLT-640)"), this), "fraFile");
    // The "%1%" stays in the caption until Form_Load has translated it; the current date and time
    // are put in afterwards.
    chkDateTime = Named(new QCheckBox(QStringLiteral("Append Cable Test Date and Time (ex.: \"%1%\")"), fraFile),
                        "chkDateTime");
    chkPrefix = Named(new QCheckBox(QStringLiteral("Insert this prefix:"), fraFile), "chkPrefix");
    // This text is only a start value: InitSettings replaces it with the stored prefix before the
    // dialog is shown.
    txtPrefix = Named(new QLineEdit(QStringLiteral("QUORVEL"), fraFile), "txtPrefix");
    lblSample = Named(new QLabel(QStringLiteral("Example:"), fraFile), "lblSample");
    txtSample = Named(new PathBox(fraFile), "txtSample");
    txtSample->SetShowsName(true);
    auto* file = new QGridLayout(fraFile);
    file->addWidget(chkDateTime, 0, 0, 1, 2);
    file->addWidget(chkPrefix, 1, 0);
    file->addWidget(txtPrefix, 1, 1);
    file->addWidget(lblSample, 2, 0);
    file->addWidget(txtSample, 2, 1);

    // Radio buttons under one parent exclude each other, so the separate group boxes are what lets
    // a distance unit and a power unit be chosen independently.
    FrameMeasurment = Named(new QGroupBox(QStringLiteral("Distance Unit"), this), "FrameMeasurment");
    optKm = Named(new QRadioButton(QStringLiteral("Kilometers"), FrameMeasurment), "optKm");
    optMile = Named(new QRadioButton(QStringLiteral("Miles"), FrameMeasurment), "optMile");
    optFoot = Named(new QRadioButton(QStringLiteral("Kilofeet"), FrameMeasurment), "optFoot");
    auto* distance = new QVBoxLayout(FrameMeasurment);
    for (QRadioButton* o : {optKm, optMile, optFoot}) distance->addWidget(o);
    frmPowerUnits = Named(new QGroupBox(QStringLiteral("Power Unit"), this), "frmPowerUnits");
    optPUWatt = Named(new QRadioButton(QStringLiteral("Watts"), frmPowerUnits), "optPUWatt");
    optPUdBm = Named(new QRadioButton(QStringLiteral("dBm"), frmPowerUnits), "optPUdBm");
    auto* power = new QVBoxLayout(frmPowerUnits);
    for (QRadioButton* o : {optPUWatt, optPUdBm}) power->addWidget(o);

    cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    // Enter presses OK. Cancel gives up the auto-default that buttons in a dialog have, so it does
    // not become the default button by taking the focus.
    cmdOK->setDefault(true);
    cmdCancel->setAutoDefault(false);

    auto* units = new QHBoxLayout;
    units->addWidget(FrameMeasurment);
    units->addWidget(frmPowerUnits);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraFolders);
    layout->addWidget(fraCom);
    layout->addWidget(fraFile);
    layout->addLayout(units);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdBrowseSource, &QPushButton::clicked, this, [this] { cmdBrowseSource_Click(); });
    connect(cmdBrowseDest, &QPushButton::clicked, this, [this] { cmdBrowseDest_Click(); });
    // The three inputs of the example share one handler, which reads all of them again, so it does
    // not matter which one changed.
    connect(chkDateTime, &QCheckBox::toggled, this, [this] { UpdateSample(); });
    connect(chkPrefix, &QCheckBox::toggled, this, [this] { UpdateSample(); });
    connect(txtPrefix, &QLineEdit::textChanged, this, [this] { UpdateSample(); });
    // QLineEdit has no clicked signal, so a click in the prefix box is caught in eventFilter.
    txtPrefix->installEventFilter(this);
    for (QRadioButton* o : {optKm, optMile, optFoot})
        connect(o, &QRadioButton::toggled, this, [this](bool on) {
            // A change of option sends toggled twice, once for the button going off and once for
            // the one going on. Only the second is acted on, when the new choice stands.
            if (on) ApplyDistanceUnit();
        });
    for (QRadioButton* o : {optPUWatt, optPUdBm})
        connect(o, &QRadioButton::toggled, this, [this](bool on) {
            if (on) ApplyPowerUnit();
        });

    // Comes last because it needs every control to exist, and the connections to be in place so
    // that filling the controls also updates the working copy.
    Form_Load();
}

frmSetup::~frmSetup() = default;

// Opens the keyboard entry when a mouse button is released over the prefix box. The event is then
// passed on to the base class and not swallowed, so the box still handles the click itself.
bool frmSetup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtPrefix && event->type() == QEvent::MouseButtonRelease) txtPrefix_Click();
    return QDialog::eventFilter(watched, event);
}

// The order matters: captions are translated first, then the date goes into the translated
// caption, then the lists are filled, and last the stored values are selected in them.
void frmSetup::Form_Load() {
    CTranslator& translator = *modMain::g_oTranslator;
    setWindowTitle(translator.Translate(windowTitle(), QStringLiteral("frmSetup"), QString()));
    // Only widgets with fixed captions are listed. The path boxes, lists, prefix and example hold
    // data, and the browse buttons show just "...".
    const QList<QObject*> controls{fraFolders, lblFolder1, lblFolder2,    fraCom,    lblComPort, lblBaud,
                                   fraFile,    chkDateTime, chkPrefix,   lblSample, FrameMeasurment, optKm,
                                   optMile,    optFoot,    frmPowerUnits, optPUWatt, optPUdBm,  cmdOK,
                                   cmdCancel};
    translator.TranslateControls(controls, QStringLiteral("frmSetup"), QString());
    // A stored folder that is not there (its drive unplugged) is shown as it is, with a word,
    // and OK stores it as it is unless another was chosen.
    for (PathBox* box : {txtSourcePath, txtDestPath}) box->SetMissingNote(FormatMessageText(QStringLiteral("(not found)")));
    // The time is taken once, at loading, and does not move on while the dialog is open. At five
    // past nine its last part reads "09-05". A translated caption without the placeholder is left
    // unchanged.
    chkDateTime->setText(chkDateTime->text().replace(
        QLatin1String("%1%"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm")),
        Qt::CaseInsensitive));
    // Must come before InitSettings, which can only select a port or rate that is already in the
    // lists.
    FillPortAndBaudLists();
    InitSettings();
}

// Sets the choices that hold when the stored values are not in the lists: the rate at index 2,
// "115200", and the first port. A change to the order of the rates must keep that index in step.
void frmSetup::FillPortAndBaudLists() {
    cboBaud->clear();
    for (const char* rate : {"9600", "57600", "115200"}) cboBaud->addItem(QString::fromLatin1(rate));
    cboBaud->setCurrentIndex(2);
    cboComPort->clear();
    // Without a port collection, or with an empty one, the list stays empty and its index is -1,
    // which cmdOK_Click takes as "leave the stored port alone".
    if (modMain::g_colComPorts)
        for (const CComInfo& port : *modMain::g_colComPorts) cboComPort->addItem(port.ComPortName());
    cboComPort->setCurrentIndex(cboComPort->count() > 0 ? 0 : -1);
}

// Reads the settings in force and changes only the controls and the working copy. The folders,
// port and rate are not put in the working copy, as OK takes them from the controls.
void frmSetup::InitSettings() {
    const CSettings& s = *modMain::g_oSettings;
    txtSourcePath->SetText(s.SourcePath());
    txtSourcePath->setToolTip(txtSourcePath->Text());
    txtDestPath->SetText(s.DestPath());
    txtDestPath->setToolTip(txtDestPath->Text());
    // A stored port 3 is looked up as "COM3". If it is not listed, the present selection stays,
    // and that is the port OK will store. The baud rate below works the same way.
    const int port = cboComPort->findText(QStringLiteral("COM%1").arg(s.ComPort()), Qt::MatchExactly);
    if (port >= 0) cboComPort->setCurrentIndex(port);
    const int baud = cboBaud->findText(QString::number(s.BaudRate()), Qt::MatchExactly);
    if (baud >= 0) cboBaud->setCurrentIndex(baud);
    m_oEditSettings->SetAppendDate(s.AppendDate());
    m_oEditSettings->SetUsePrefix(s.UsePrefix());
    m_oEditSettings->SetPrefix(s.Prefix());
    m_oEditSettings->DistanceUnit = s.DistanceUnit;
    m_oEditSettings->PowerUnit = s.PowerUnit;
    // The codes are copied out before any button is set, since setting one runs a handler that
    // writes to the working copy. 90000 selects miles and 81003 kilofeet; any other value selects
    // kilometers, which ApplyDistanceUnit then records as 1003. For power, anything but 120000
    // selects dBm.
    const std::int32_t distance = m_oEditSettings->DistanceUnit, powerUnit = m_oEditSettings->PowerUnit;
    (distance == 90000 ? optMile : distance == 81003 ? optFoot : optKm)->setChecked(true);
    (powerUnit == 120000 ? optPUWatt : optPUdBm)->setChecked(true);
    // Setting an option from code runs its handler as a click would; so it has here.
    ApplyDistanceUnit();
    // The direct calls also cover an option that was already checked, for which no toggled signal
    // is sent.
    ApplyPowerUnit();
    chkDateTime->setChecked(s.AppendDate());
    chkPrefix->setChecked(s.UsePrefix());
    txtPrefix->setText(s.Prefix());
    // Needed even after the three setters above: they signal only a change, so values equal to
    // what the controls already held would leave the example unwritten.
    UpdateSample();
}

// Copies the name controls into the working copy first, because the example is computed from that
// copy. cmdOK_Click relies on this too: it takes the prefix and both flags from the copy and not
// from the controls.
void frmSetup::UpdateSample() {
    const QString name = FormatMessageText(QStringLiteral("Cable001"));
    m_oEditSettings->SetUsePrefix(chkPrefix->isChecked());
    m_oEditSettings->SetAppendDate(chkDateTime->isChecked());
    m_oEditSettings->SetPrefix(txtPrefix->text());
    const QString example = m_oEditSettings->OutputFileName(name, std::nullopt);
    txtSample->SetText(example);
    txtSample->setToolTip(example);
}

// Reads the buttons and not the signal's sender, so it can be called at any time; with neither
// miles nor kilofeet checked the result is 1003.
void frmSetup::ApplyDistanceUnit() {
    m_oEditSettings->DistanceUnit = optMile->isChecked() ? 90000 : optFoot->isChecked() ? 81003 : 1003;
}

void frmSetup::ApplyPowerUnit() { m_oEditSettings->PowerUnit = optPUWatt->isChecked() ? 120000 : 140000; }

// Called from within eventFilter, so exceptions are stopped here and do not pass through Qt's
// event handling. A new text reaches the example through textChanged.
void frmSetup::txtPrefix_Click() {
    try {
        modMain::EditTextWithKeyboard(txtPrefix, true, FormatMessageText(QStringLiteral("Enter an output filename prefix")),
                                      QString());
    } catch (...) {
    }
}

// Hands over the path box itself. The working copy has no part in this: the box's text is read
// when OK is pressed.
void frmSetup::cmdBrowseSource_Click() {
    try {
        modMain::BrowseForFolder(FormatMessageText(QStringLiteral("Browse for Source Folder...")), txtSourcePath,
                                 FormatMessageText(QStringLiteral("Selected Folder:")));
    } catch (...) {
    }
}

void frmSetup::cmdBrowseDest_Click() {
    try {
        modMain::BrowseForFolder(FormatMessageText(QStringLiteral("Browse for Destination Folder...")), txtDestPath,
                                 FormatMessageText(QStringLiteral("Selected Folder:")));
    } catch (...) {
    }
}

// Both refusals of a prefix return before g_oSettings is touched. After them the order is: keep
// the old values, write the new ones, save, tell the main window, close.
void frmSetup::cmdOK_Click() {
    // What the prefix does to the output names is said first: a prefix that holds a separator
    // (every output name would then name a file in another folder, which the export refuses) or
    // that leaves no room for a cable's name keeps the dialog open (no name could be written);
    // one that begins with "." (which would hide every file) is written with "_", as the example
    // shows. The prefix is never changed behind the user's back: it is the user's to correct.
    const QString prefixPart = m_oEditSettings->PrefixPart();
    if (prefixPart.contains(QLatin1Char('/')) || prefixPart.contains(QLatin1Char('\\'))) {
        modMain::g_oInteraction->Message(
            this,
            FormatMessageText(QStringLiteral("The prefix cannot hold \"/\" or \"\\\": the output file names would name "
                                             "files in other folders.%nl%%nl%Please enter a prefix without them.")),
            msgbox::kExclamation, modMain::ErrorTitle());
        return;
    }
    // The limit counts UTF-8 bytes and not characters, so a prefix with accented letters, at two
    // bytes or more each, reaches it sooner than its length suggests.
    if (!CableNames::LeavesRoom(prefixPart)) {
        const auto most = static_cast<qint32>(CableNames::kMaxPrefixBytes);
        modMain::g_oInteraction->Message(
            this,
            FormatMessageText(QStringLiteral("The prefix is too long: output file names would have no room for the cable "
                                             "names.%nl%%nl%Please enter a prefix of at most %1% bytes (UTF-8)."),
                              {most}),
            msgbox::kExclamation, modMain::ErrorTitle());
        return;
    }
    // Unlike the two checks above, this one only informs; the save goes on afterwards.
    if (prefixPart.startsWith(QLatin1Char('.')))
        modMain::g_oInteraction->Message(
            this,
            FormatMessageText(QStringLiteral("A file whose name begins with \".\" is hidden, so the output file names "
                                             "begin with \"_\" instead (for example \"%1%\")."),
                              {txtSample->Text()}),
            msgbox::kInformation, modMain::WarningTitle());
    CSettings& s = *modMain::g_oSettings;
    // The values in force before: a failed save puts them back, so that Cancel then leaves the
    // settings as they were and a later save never stores these edits.
    const QString sourcePath = s.SourcePath(), destPath = s.DestPath(), prefix = s.Prefix();
    // A setting added to this dialog needs a place in three lists: the old values kept here, the
    // assignments below, and the restoring in the catch block.
    const std::int32_t comPort = s.ComPort(), baudRate = s.BaudRate(), distanceUnit = s.DistanceUnit,
                       powerUnit = s.PowerUnit;
    const bool appendDate = s.AppendDate(), usePrefix = s.UsePrefix();
    // From here the settings in force are changed directly, before anything is saved. The port
    // number is what follows the first three characters of the entry: "COM12" gives 12.
    s.SetSourcePath(txtSourcePath->Text());
    s.SetDestPath(txtDestPath->Text());
    // With no port found the stored port is kept.
    if (cboComPort->currentIndex() >= 0) s.SetComPort(cboComPort->currentText().mid(3).toInt());
    s.SetBaudRate(cboBaud->currentText().toInt());
    s.SetAppendDate(m_oEditSettings->AppendDate());
    s.SetUsePrefix(m_oEditSettings->UsePrefix());
    s.SetPrefix(m_oEditSettings->Prefix());
    s.DistanceUnit = m_oEditSettings->DistanceUnit;
    s.PowerUnit = m_oEditSettings->PowerUnit;
    try {
        s.SaveSettings();
    } catch (const CartError& e) {
        s.SetSourcePath(sourcePath);
        s.SetDestPath(destPath);
        s.SetComPort(comPort);
        s.SetBaudRate(baudRate);
        s.SetAppendDate(appendDate);
        s.SetUsePrefix(usePrefix);
        s.SetPrefix(prefix);
        s.DistanceUnit = distanceUnit;
        s.PowerUnit = powerUnit;
        // A failed save keeps the dialog open, with the edits in it, and says why.
        modMain::g_oInteraction->Message(this, e.Description, msgbox::kExclamation, modMain::ErrorTitle());
        return;
    }
    // The main window may not exist. When it does, it takes the new settings before accept closes
    // the dialog.
    if (modMain::g_frmMain) modMain::g_frmMain->UpdateFromSettings();
    accept();
}
