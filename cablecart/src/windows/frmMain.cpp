/*
 * Runs the main window: it builds the controls, keeps them in step with the settings and the state
 * of the source, and decides whether the window may close. The constructor builds first and loads
 * second, as Form_Load translates, measures and fills the finished controls. The reader, the cable
 * collection and the connect tag together tell connecting from connected, and UpdateSourceState
 * turns that into captions, pictures and enabled states. m_bBusy, set by EnableControls, holds the
 * window open. A close runs through closeEvent, Form_QueryUnload and Form_Unload.
 */
#include "windows/frmMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/LocalWait.h"
#include "app/modMain.h"
#include "appstub/app_stub.h"
#include "common/CHelpSupport.h"
#include "common/CMousePointer.h"
#include "common/CTranslator.h"
#include "common/FileQuery.h"
#include "ui/enter_on_buttons.h"
#include "widgets/CableListView.h"
#include "widgets/CartStatusBar.h"
#include "widgets/FolderBrowser.h"
#include "widgets/LockableComboBox.h"
#include "widgets/PathBox.h"
#include "windows/frmSetup.h"

using modMain::FormatMessageText;

// A key that is already in the collection gets the new info in place of the old one.
void CableCollection::Add(const QString& key, std::shared_ptr<CCableInfo> info) { m_items[key] = std::move(info); }

// Looks up without inserting: an unknown key gives null and leaves the collection as it was, which
// operator[] would not.
std::shared_ptr<CCableInfo> CableCollection::Find(const QString& key) const {
    const auto it = m_items.find(key);
    return it == m_items.end() ? nullptr : it->second;
}

namespace {

constexpr int kButtonHeight = 26;
constexpr int kDesignButtonWidth = 80;
constexpr int kButtonGap = 8;
constexpr int kDesignBarWidth = 560;   // the button bar's width the design places are for

// The pictures of the status panel "connection".
QPixmap Picture(const QString& key) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The start of the key picks the shape and its ending adds the cross: "archiveerror" gives the
    // yellow rectangles with a red cross, "connectionerror" a grey disc with one.
    const bool error = key.endsWith(QLatin1String("error"));
    if (key.startsWith(QLatin1String("archive"))) {
        p.setBrush(QColor(0xE8, 0xC0, 0x50));
        p.setPen(QColor(0x80, 0x60, 0x10));
        p.drawRect(1, 4, 13, 10);
        p.drawRect(1, 2, 6, 3);
    } else {
        p.setPen(QColor(0x30, 0x30, 0x30));
        // The whole key is compared, so "connection" and "connectionerror" stay grey and
        // "connected" alone is green.
        p.setBrush(key == QLatin1String("connected") ? QColor(0x20, 0xB0, 0x40) : QColor(0xA0, 0xA0, 0xA0));
        p.drawEllipse(2, 2, 12, 12);
    }
    if (error) {
        p.setPen(QPen(QColor(0xD0, 0x10, 0x10), 2.5));
        p.drawLine(4, 4, 12, 12);
        p.drawLine(12, 4, 4, 12);
    }
    return pm;
}

QPushButton* Button(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLabel* Label(const QString& name, const QString& caption, QWidget* parent) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    return l;
}

}  // namespace

frmMain::frmMain(QWidget* parent) : QWidget(parent), m_columnTags(3) {
    // The first window enters itself as the global one; a later window leaves that pointer alone.
    if (!modMain::g_frmMain) modMain::g_frmMain = this;
    // Enter presses the focused button, in this window and every dialog of the program.
    ui::InstallEnterOnButtons();
    BuildControls();
    Form_Load();
}

frmMain::~frmMain() {
    tmrDisconnect->stop();
    // A window destroyed without an accepted close still has to disconnect and release its
    // objects; after a close, m_bUnloaded is set and the work is not done twice.
    if (!m_bUnloaded) {
        m_bClosing = true;
        Form_Unload();
    }
}

// Creates the controls with their design captions, lays them out and connects them last. Most
// captions are replaced in Form_Load, so the English texts here are what the translation starts
// from.
void frmMain::BuildControls() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("HLT-640 Data Transfer"));
    resize(640, 480);
    setMinimumSize(560, 420);

    fraFileFormat = new QGroupBox(QStringLiteral("Data"), this);
    fraFileFormat->setObjectName(QStringLiteral("fraFileFormat"));
    lblFile1 = Label(QStringLiteral("lblFile1"), QStringLiteral("Source Type:"), fraFileFormat);
    cboSourceType = new LockableComboBox(fraFileFormat);
    cboSourceType->setObjectName(QStringLiteral("cboSourceType"));
    lblFile2 = Label(QStringLiteral("lblFile2"), QStringLiteral("Destination Type:"), fraFileFormat);
    cboDestType = new QComboBox(fraFileFormat);
    cboDestType->setObjectName(QStringLiteral("cboDestType"));
    auto* typeLayout = new QGridLayout(fraFileFormat);
    typeLayout->addWidget(lblFile1, 0, 0);
    typeLayout->addWidget(cboSourceType, 0, 1);
    typeLayout->addWidget(lblFile2, 1, 0);
    typeLayout->addWidget(cboDestType, 1, 1);
    typeLayout->setColumnStretch(1, 1);

    frmConnectHLT = new QGroupBox(QStringLiteral("HLT-640"), this);
    frmConnectHLT->setObjectName(QStringLiteral("frmConnectHLT"));
    cmdConnect = Button(QStringLiteral("cmdConnect"), QStringLiteral("Connect"), frmConnectHLT);
    cmdConnect->setMinimumWidth(110);
    auto* connectLayout = new QVBoxLayout(frmConnectHLT);
    connectLayout->addWidget(cmdConnect);
    connectLayout->addStretch();

    fraFolders = new QGroupBox(QStringLiteral("Folders"), this);
    fraFolders->setObjectName(QStringLiteral("fraFolders"));
    lblFolder1 = Label(QStringLiteral("lblFolder1"), QStringLiteral("Source:"), fraFolders);
    txtSourceFolder = new PathBox(fraFolders);
    txtSourceFolder->setObjectName(QStringLiteral("txtSourceFolder"));
    cmdBrowseSource = Button(QStringLiteral("cmdBrowseSource"), QStringLiteral("..."), fraFolders);
    lblFolder2 = Label(QStringLiteral("lblFolder2"), QStringLiteral("Destination:"), fraFolders);
    txtDestFolder = new PathBox(fraFolders);
    txtDestFolder->setObjectName(QStringLiteral("txtDestFolder"));
    cmdBrowseDest = Button(QStringLiteral("cmdBrowseDest"), QStringLiteral("..."), fraFolders);
    for (QPushButton* b : {cmdBrowseSource, cmdBrowseDest}) b->setFixedWidth(32);
    for (QLabel* l : {lblFolder1, lblFolder2}) {
        // Drawn as links: blue, underlined, a pointer of their own.
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 0xFF));
        l->setPalette(pal);
        QFont f = l->font();
        f.setUnderline(true);
        l->setFont(f);
        l->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so eventFilter watches for the mouse release on it.
        l->installEventFilter(this);
    }
    for (PathBox* box : {txtSourceFolder, txtDestFolder}) {
        box->SetBorderStyle(1);
        box->SetBackColor(0x80000005);   // window background
        box->SetForeColor(0x80000008);   // window text
        // Replaces the "(Path)" a PathBox starts with. UpdateFromSettings compares the source
        // box's text with the stored path, and an empty stored path now counts as unchanged.
        box->SetText(QString());
    }
    auto* folderLayout = new QGridLayout(fraFolders);
    folderLayout->addWidget(lblFolder1, 0, 0);
    folderLayout->addWidget(txtSourceFolder, 0, 1);
    folderLayout->addWidget(cmdBrowseSource, 0, 2);
    folderLayout->addWidget(lblFolder2, 1, 0);
    folderLayout->addWidget(txtDestFolder, 1, 1);
    folderLayout->addWidget(cmdBrowseDest, 1, 2);
    folderLayout->setColumnStretch(1, 1);

    fraCables = new QGroupBox(QStringLiteral("Cables"), this);
    fraCables->setObjectName(QStringLiteral("fraCables"));
    lvCables = new CableListView(fraCables);
    lvCables->setObjectName(QStringLiteral("lvCables"));
    lvCables->setColumnCount(3);
    lvCables->setHeaderLabels({QStringLiteral("cableid"), QStringLiteral("nfiles"), QStringLiteral("filename")});
    lvCables->header()->resizeSection(0, 200);
    lvCables->header()->resizeSection(1, 90);
    auto* cablesLayout = new QVBoxLayout(fraCables);
    cablesLayout->addWidget(lvCables);

    m_buttonBar = new QWidget(this);
    // 34 pixels: the 26 of a button with 4 above and 4 below, which matches the y of 4 in
    // PlaceButtons.
    m_buttonBar->setFixedHeight(kButtonHeight + 8);
    // The bar has no layout of its own; the filter moves the right-hand buttons when its width
    // changes.
    m_buttonBar->installEventFilter(this);
    cmdSetup = Button(QStringLiteral("cmdSetup"), QStringLiteral("Setup"), m_buttonBar);
    cmdHelp = Button(QStringLiteral("cmdHelp"), QStringLiteral("Help"), m_buttonBar);
    cmdExit = Button(QStringLiteral("cmdExit"), QStringLiteral("Exit"), m_buttonBar);
    cmdConvert = Button(QStringLiteral("cmdConvert"), QStringLiteral("Convert"), m_buttonBar);
    cmdCancelConvert = Button(QStringLiteral("cmdCancelConvert"), QStringLiteral("Cancel Conversion"), m_buttonBar);
    cmdCancelConvert->hide();
    localwait::MarkAsStopControl(cmdCancelConvert);
    // Exit takes its click during a wait too: it asks to close, and the close rules answer it
    // as they answer the close box (a transfer running: the window says why it stays).
    localwait::MarkAsStopControl(cmdExit);
    PlaceButtons();

    sbarStatus = new CartStatusBar(this);
    // The status bar's parent is this window, so the progress bar is a sibling of the status bar,
    // and no layout made here gives it a place.
    pbarProgress = new QProgressBar(sbarStatus->parentWidget());
    pbarProgress->setObjectName(QStringLiteral("pbarProgress"));
    pbarProgress->setTextVisible(false);
    pbarProgress->hide();
    bffFolders = new FolderBrowser(this);
    tmrDisconnect = new QTimer(this);
    tmrDisconnect->setSingleShot(true);
    tmrDisconnect->setInterval(10);
    // These are the keys UpdateSourceState asks for. A key missing here would give a null picture,
    // which StatusPanel::SetPicture hides.
    for (const char* key : {"connected", "connectionerror", "connection", "archive", "archiveerror"})
        imgConnections.insert(QString::fromLatin1(key), Picture(QString::fromLatin1(key)));

    auto* top = new QHBoxLayout;
    top->addWidget(fraFileFormat, 1);
    top->addWidget(frmConnectHLT);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addLayout(top);
    layout->addWidget(fraFolders);
    layout->addWidget(fraCables, 1);
    layout->addWidget(m_buttonBar);
    layout->addWidget(sbarStatus);

    // The signal activated comes from a choice of the user and not from setCurrentIndex, so code
    // that fills or sets a list has to call the click method itself, as FillTypeLists does.
    connect(cboSourceType, &QComboBox::activated, this, [this] { cboSourceType_Click(); });
    connect(cboDestType, &QComboBox::activated, this, [this] { cboDestType_Click(); });
    connect(cmdConnect, &QPushButton::clicked, this, [this] { cmdConnect_Click(); });
    connect(cmdConvert, &QPushButton::clicked, this, [this] { cmdConvert_Click(); });
    connect(cmdCancelConvert, &QPushButton::clicked, this, [this] { cmdCancelConvert_Click(); });
    connect(cmdSetup, &QPushButton::clicked, this, [this] { cmdSetup_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    connect(cmdBrowseSource, &QPushButton::clicked, this, [this] { cmdBrowseSource_Click(); });
    connect(cmdBrowseDest, &QPushButton::clicked, this, [this] { cmdBrowseDest_Click(); });
    connect(tmrDisconnect, &QTimer::timeout, this, [this] { tmrDisconnect_Timer(); });
    connect(lvCables, &CableListView::ColumnClick, this, [this](int c) { lvCables_ColumnClick(c); });
    connect(lvCables, &CableListView::ItemCheck, this, [this](QTreeWidgetItem* i) { lvCables_ItemCheck(i); });
    connect(lvCables, &CableListView::MouseDownOnList, this, [this](QTreeWidgetItem* i) { lvCables_MouseDown(i); });
    connect(lvCables, &CableListView::MouseUpOnList, this, [this](QTreeWidgetItem* i) { lvCables_MouseUp(i); });
    connect(lvCables, &CableListView::KeyDownOnList, this, [this] { lvCables_KeyDown(); });
}

// The design places of the command buttons: Setup and Help at the left, Convert (with Cancel
// Conversion in the same place) and Exit at the right.
void frmMain::PlaceButtons() {
    const int y = 4;
    cmdSetup->setGeometry(0, y, kDesignButtonWidth, kButtonHeight);
    cmdHelp->setGeometry(kDesignButtonWidth + kButtonGap, y, kDesignButtonWidth, kButtonHeight);
    const int right = kDesignBarWidth;
    // In the 560 pixel design width Exit starts at 480 (560 - 80) and Convert at 392 (560 - 160 -
    // 8).
    cmdExit->setGeometry(right - kDesignButtonWidth, y, kDesignButtonWidth, kButtonHeight);
    cmdConvert->setGeometry(right - 2 * kDesignButtonWidth - kButtonGap, y, kDesignButtonWidth, kButtonHeight);
    cmdCancelConvert->setGeometry(cmdConvert->geometry());
}

// Serves two kinds of watched objects: the button bar, whose resize moves buttons and is then
// passed on, and the two folder labels, whose mouse release acts as a click.
bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_buttonBar && event->type() == QEvent::Resize) {
        // Exit, Convert and Cancel Conversion keep their distance from the right edge.
        const int width = static_cast<QResizeEvent*>(event)->size().width();
        // An offset is the design width less the button's x. Exit at 480 has the offset 80, so a
        // bar 700 wide puts it at 620. Form_Load stores the offsets after widening; until then
        // they are worked out from the button's place.
        for (QPushButton* b : {cmdExit, cmdConvert, cmdCancelConvert})
            b->move(width - m_rightOffsets.value(b, kDesignBarWidth - b->x()), b->y());
    } else if (event->type() == QEvent::MouseButtonRelease && (watched == lblFolder1 || watched == lblFolder2)) {
        if (watched == lblFolder1) lblFolder1_Click();
        else lblFolder2_Click();
        // The release ends here and does not reach the label. The mouse button is not looked at,
        // so a right click opens the folder as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Needs g_oSettings and g_oTranslator to exist. The order counts: captions are translated before
// their widths are measured, the widths are settled before the right-hand offsets are stored, and
// the type lists are filled before UpdateFromSettings, which reads the selected source.
void frmMain::Form_Load() {
    m_bClosing = false;
    const CSettings& s = *modMain::g_oSettings;
    // With AppID 0 there is no stub, and no end-of-session question reaches this window.
    if (s.AppID != 0) {
        m_oAppStub = new appstub::PlatformAppStub(this);
        connect(m_oAppStub, &appstub::PlatformAppStub::QueryEndSession, this,
                [this](appstub::EndSessionAnswer& answer) { m_oAppStub_QueryEndSession(answer); });
        m_oAppStub->Register(s.AppID, this);
    }
    if (modMain::App.HelpFile.isEmpty()) {
        // Without a help file Setup takes over Help's place; the isHidden test further down then
        // leaves Help out of the layout work.
        cmdSetup->move(cmdHelp->pos());
        cmdHelp->hide();
    }
    sbarStatus->Panel(QStringLiteral("progress"))->SetVisible(false);
    if (s.AppMode != 2)
        setWindowTitle(FormatMessageText(QStringLiteral("HLT-640 Data Converter")));
    else
        setWindowTitle(modMain::g_oTranslator->Translate(QStringLiteral("HLT-640 Data Transfer"), QStringLiteral("frmMain"),
                                                         QString()));
    const QList<QObject*> controls{fraFileFormat, lblFile1,        lblFile2,    fraFolders, lblFolder1, lblFolder2,
                                   frmConnectHLT, cmdConnect,      fraCables,   cmdSetup,   cmdHelp,    cmdExit,
                                   cmdConvert,    cmdCancelConvert};
    modMain::g_oTranslator->TranslateControls(controls, QStringLiteral("frmMain"), QString());
    // A stored folder that is not there (its drive unplugged) is shown as it is, with a word.
    for (PathBox* box : {txtSourceFolder, txtDestFolder}) box->SetMissingNote(FormatMessageText(QStringLiteral("(not found)")));
    SetColumnHeader(0, FormatMessageText(QStringLiteral("Cable ID")));
    SetColumnHeader(1, FormatMessageText(QStringLiteral("No. of Fibers")));
    SetColumnHeader(2, FormatMessageText(QStringLiteral("Output Filename")));

    m_buttonBar->setFont(cmdExit->font());
    // The width goes from call to call, so that the result takes in all three captions. Cancel
    // Conversion is measured too, although it is not in the list of widened controls, because it
    // gets Convert's size below.
    double w = modMain::GetTextWidth(m_buttonBar, cmdExit, cmdExit->text(), 0);
    w = modMain::GetTextWidth(m_buttonBar, cmdConvert, cmdConvert->text(), w);
    w = modMain::GetTextWidth(m_buttonBar, cmdCancelConvert, cmdCancelConvert->text(), w);
    modMain::WidenControls(w, true, {cmdExit, cmdConvert});
    // Convert may have moved and grown, and the two buttons must cover the same place:
    // EnableControls shows one or the other.
    cmdCancelConvert->setGeometry(cmdConvert->geometry());
    cmdSetup->resize(cmdExit->width(), cmdSetup->height());
    // QRect::right is x + width - 1, hence the + 1: a Setup at 0 and 80 wide has its right at 79,
    // and Help starts at 88.
    if (!cmdHelp->isHidden())
        cmdHelp->setGeometry(cmdSetup->geometry().right() + 1 + kButtonGap, cmdHelp->y(), cmdExit->width(), cmdHelp->height());
    // Taken while the buttons still stand where the 560 pixel design width has them; after the
    // move below, the same subtraction would give a wrong offset.
    for (QPushButton* b : {cmdExit, cmdConvert, cmdCancelConvert}) m_rightOffsets[b] = kDesignBarWidth - b->x();
    // A bar that is still narrower, as before its first layout, keeps the design places; its next
    // resize event moves the buttons through eventFilter.
    if (m_buttonBar->width() >= kDesignBarWidth)
        for (QPushButton* b : {cmdExit, cmdConvert, cmdCancelConvert})
            b->move(m_buttonBar->width() - m_rightOffsets[b], b->y());

    FillTypeLists();
    UpdateFromSettings();
    cboDestType_Click();
    UpdateCommandButtons();
}

void frmMain::SetColumnHeader(int column, const QString& text) { lvCables->headerItem()->setText(column, text); }

// Gives 0 when nothing is selected; UpdateFromSettings tests for that value apart from the real
// types.
int frmMain::SelectedSourceType() const {
    return cboSourceType->currentIndex() < 0 ? 0 : cboSourceType->currentData().toInt();
}

void frmMain::FillTypeLists() {
    {
        // Clearing and refilling changes the current index several times. The signals are held
        // back, and the click method runs once after the block, when the list is complete.
        const QSignalBlocker block(cboSourceType);
        cboSourceType->clear();
        cboSourceType->addItem(FormatMessageText(QStringLiteral("HLT-640 Module")), kSourceModule);
        // In mode 2 the module is the one source offered, so neither archive scan can be chosen.
        if (modMain::g_oSettings->AppMode != 2) {
            cboSourceType->addItem(FormatMessageText(QStringLiteral("QMB-7716 File")), kSourceDat);
            cboSourceType->addItem(FormatMessageText(QStringLiteral("OLTS Data File")), kSourceOlts);
        }
        cboSourceType->setCurrentIndex(0);
    }
    cboSourceType_Click();
    {
        const QSignalBlocker block(cboDestType);
        cboDestType->clear();
        const char* texts[] = {"OLTS Data File (.OLTS)", "Text File (.csv)", "Text File (.txt)", "XML File (.xml)"};
        // The item data is the index plus 1, while the stored output type is the index itself:
        // type 2 selects the third entry (.txt), whose data is 3.
        for (int i = 0; i < 4; ++i) cboDestType->addItem(FormatMessageText(QString::fromLatin1(texts[i])), i + 1);
        const int type = modMain::g_oSettings->OutputType();
        // A stored type outside 0 to 3 selects nothing, and the click method is then skipped here.
        cboDestType->setCurrentIndex(type >= 0 && type < 4 ? type : -1);
    }
    if (cboDestType->currentIndex() >= 0) cboDestType_Click();
    UpdateSourceState();
}

bool frmMain::IsModuleSource() const { return SelectedSourceType() == kSourceModule; }

// A reader exists but has brought neither cables nor a tag yet. Without a reader both this and
// IsConnected are false, and the two are never true together.
bool frmMain::IsConnecting() const { return m_oReader && !m_colCableInfo && m_connectTag.isEmpty(); }

// A non-empty tag counts as connected too, although UpdateSourceState shows it as a connection
// error: there is still a reader to disconnect.
bool frmMain::IsConnected() const { return m_oReader && (m_colCableInfo || !m_connectTag.isEmpty()); }

// Brings the window in line with the selected source: the module drops an existing connection, the
// two file types scan the source folder. UpdateSourceState runs last in each case, so the panel
// shows the state after the change.
void frmMain::cboSourceType_Click() {
    const int type = SelectedSourceType();
    if (type == kSourceModule) {
        try {
            if (IsConnected()) {
                // A failure in here is swallowed, so that the list, its header and the status
                // panel are still brought up to date.
                DisconnectHandheld();
                modMain::SetStatusText(QString());
                SetComboEnabled(cboSourceType, true);
            }
        } catch (...) {
        }
        lvCables_ItemCheck(nullptr);
        SetColumnHeader(2, FormatMessageText(QStringLiteral("Output Filename")));
    } else if (type == kSourceOlts) {
        // Switched off before the scan, since UpdateSourceState does so only after the scan has
        // returned.
        cmdConnect->setEnabled(false);
        ScanOltsFiles();
    } else if (type == kSourceDat) {
        cmdConnect->setEnabled(false);
        ScanDatFiles();
    }
    UpdateSourceState();
}

// Takes over the settings after the load and after each Setup dialog. A box whose changed flag is
// set keeps its own folder. The scan, the editor and the fitting of names have a catch each, so
// one that fails does not keep the later steps from running.
void frmMain::UpdateFromSettings() {
    const CSettings& s = *modMain::g_oSettings;
    try {
        // Folders are told apart by every letter: "data" and "DATA" are two folders.
        if (s.SourcePath() != txtSourceFolder->Text() && !m_bSourceFolderChanged) {
            txtSourceFolder->SetText(s.SourcePath());
            txtSourceFolder->setToolTip(txtSourceFolder->Text());
            // A new source folder means a new scan for the file types. The module is left out: its
            // branch of the click method would drop a live connection.
            if (SelectedSourceType() != 0 && SelectedSourceType() != kSourceModule) cboSourceType_Click();
        }
    } catch (...) {
    }
    if (!m_bDestFolderChanged) {
        txtDestFolder->SetText(s.DestPath());
        txtDestFolder->setToolTip(txtDestFolder->Text());
    }
    try {
        CreateEditor();
    } catch (...) {
    }
    // A prefix or a date switch changed gives the listed cables' names the room they now have.
    try {
        FitCableNames();
    } catch (...) {
    }
    UpdateSourceState();
}

// Derives the connection panel, the Connect button and the source list from the present state, and
// stores nothing about that state itself. It can therefore be called after any change, and
// repeated calls do no harm to a connection.
void frmMain::UpdateSourceState() {
    try {
        const int type = SelectedSourceType();
        QString caption, text, tip;
        StatusPanel* panel = sbarStatus->Panel(QStringLiteral("connection"));
        const auto picture = [&](const char* key) {
            panel->SetPicture(QString::fromLatin1(key), imgConnections.value(QString::fromLatin1(key)));
        };
        if (type != kSourceModule) {
            cmdConnect->setEnabled(false);
            SetComboEnabled(cboSourceType, true);
            text = FormatMessageText(type == kSourceOlts ? QStringLiteral("  x640 Archive") : QStringLiteral("  x616 Archive"));
            if (qtfiles::IsFolder(txtSourceFolder->Text())) {
                picture("archive");
            } else {
                tip = FormatMessageText(QStringLiteral("The source folder does not exist."));
                picture("archiveerror");
            }
        } else {
            const CSettings& s = *modMain::g_oSettings;
            const QString port = QStringLiteral("COM%1").arg(s.ComPort());
            // Port 0: no serial port was found at start; the panel says so rather than "COM0".
            const bool noPort = s.ComPort() == 0;
            // Port 3 at the default rate reads "COM3,115200".
            text = noPort ? FormatMessageText(QStringLiteral("No serial port"))
                          : port + QLatin1Char(',') + QString::number(s.BaudRate());
            bool comboEnabled = true, connectEnabled = true;
            // No picture is set while connecting, so the panel keeps the one it had.
            if (IsConnecting()) {
                caption = QStringLiteral("Connecting ...");
                comboEnabled = connectEnabled = false;
            } else if (IsConnected() && !m_connectTag.isEmpty()) {
                caption = QStringLiteral("Disconnect");
                picture("connectionerror");
                tip = FormatMessageText(QStringLiteral("An error occurred while connecting to the HLT-640 module."));
                comboEnabled = false;
            } else if (IsConnected()) {
                caption = QStringLiteral("Disconnect");
                picture("connected");
                comboEnabled = false;
            } else {
                // Reached without a reader. The port is probed afresh at each call, so a port
                // plugged in or freed since then shows at the next update.
                CComInfo probe;
                probe.Init(port);
                caption = QStringLiteral("Connect");
                if (noPort) {
                    picture("connectionerror");
                    tip = FormatMessageText(QStringLiteral("No serial port was found when the program started."));
                } else if (probe.Exists() && probe.IsReady()) {
                    picture("connection");
                } else if (probe.Exists()) {
                    picture("connectionerror");
                    tip = FormatMessageText(QStringLiteral("%1% port is in use by another application."), {port});
                } else {
                    picture("connectionerror");
                    tip = FormatMessageText(QStringLiteral("%1% port does not exist."), {port});
                }
            }
            SetComboEnabled(cboSourceType, comboEnabled);
            // A running transfer keeps Connect off, whatever the connection state would allow.
            cmdConnect->setEnabled(connectEnabled && !m_bBusy);
            cmdConnect->setText(FormatMessageText(caption));
        }
        // Set in every case, so that an empty tip clears the one of an earlier error.
        panel->setToolTip(tip);
        panel->SetText(text);
    } catch (...) {
    }
}

// Called with true before a run and with false after it. Exit is not in the list and keeps its
// state, and Convert and Cancel Conversion change places.
void frmMain::EnableControls(bool busy) {
    m_bBusy = busy;
    // Cleared on both calls, so that a cancel of one run does not stop the next.
    ProcessCanceled = false;
    for (QWidget* w : std::initializer_list<QWidget*>{lvCables, cboDestType, cmdSetup, cmdBrowseSource, cmdBrowseDest})
        w->setEnabled(!busy);
    // The source list would change the source under a running loop.
    cboSourceType->setEnabled(!busy);
    cmdConnect->setEnabled(!busy && IsModuleSource());
    cmdCancelConvert->setVisible(busy);
    cmdCancelConvert->setEnabled(busy);
    cmdConvert->setVisible(!busy);
    // After a run Convert comes back disabled when no row is checked.
    cmdConvert->setEnabled(CountCheckedItems() != 0);
}

void frmMain::cmdSetup_Click() {
    {
        // The block destroys the dialog before the settings are read again. The result of exec is
        // not looked at: UpdateFromSettings runs however the dialog was closed.
        frmSetup dialog(this);
        dialog.exec();
    }
    UpdateFromSettings();
}

void frmMain::cmdHelp_Click() {
    try {
        modMain::ShowUserGuide(1000);
    } catch (...) {
    }
}

void frmMain::cmdExit_Click() { CloseFor(vbFormCode); }

// QWidget::close takes no argument, so the reason travels to closeEvent in m_pendingUnloadMode and
// is set back afterwards. The result is false when the close was refused.
bool frmMain::CloseFor(int mode) {
    m_pendingUnloadMode = mode;
    const bool closed = close();
    m_pendingUnloadMode = vbFormControlMenu;
    return closed;
}

void frmMain::closeEvent(QCloseEvent* event) {
    // Already unloaded: the question and the release must not run a second time.
    if (m_bUnloaded) {
        event->accept();
        return;
    }
    bool cancel = false;
    // A spontaneous event comes from the window system, such as the close box, and counts as the
    // control menu whatever mode is pending.
    Form_QueryUnload(cancel, event->spontaneous() ? vbFormControlMenu : m_pendingUnloadMode);
    if (cancel) {
        event->ignore();
        return;
    }
    event->accept();
    Form_Unload();
}

// Refuses a close while the module is connecting, with a beep, or while m_bBusy is set, with a
// message. Modes other than the three tested are let through even then.
void frmMain::Form_QueryUnload(bool& cancel, int unloadMode) {
    if (unloadMode == vbFormControlMenu || unloadMode == vbFormCode || unloadMode == vbFormOwner) {
        if (IsConnecting() && IsModuleSource()) {
            modMain::g_oInteraction->Beep();
            cancel = true;
        } else if (m_bBusy) {
            // Set before the message, so that the close stays refused even if showing the message
            // throws.
            cancel = true;
            try {
                modMain::g_oInteraction->Message(
                    this,
                    FormatMessageText(
                        QStringLiteral("Cannot exit because the application is currently transferring/converting data.")),
                    msgbox::kInformation, modMain::WarningTitle());
            } catch (...) {
            }
        }
    }
    m_bClosing = !cancel;
    // Form_Unload disconnects by itself, so a pending disconnect must not fire after it.
    if (!cancel && tmrDisconnect->isActive()) tmrDisconnect->stop();
}

void frmMain::Form_Unload() {
    // Set first: a close that arrives during the steps below is accepted at once, and the
    // destructor does not repeat them.
    m_bUnloaded = true;
    try {
        // Has its own catch, so that a failed disconnect does not stop the release of the other
        // objects.
        DisconnectHandheld();
    } catch (...) {
    }
    // Without a stub the pointer is null, and deleting null does nothing.
    delete m_oAppStub.data();
    m_oEditor.Reset();
    m_oMousePointer.reset();
    // A help window left open would keep the program running after this window.
    try {
        if (modMain::g_oSettings && modMain::g_oSettings->HelpSupport) modMain::g_oSettings->HelpSupport->CloseAll();
    } catch (...) {
    }
    // The program-wide objects are released when the program ends (modMain::TerminateApplication),
    // after the event loop: a loop still unwinding may read them.
}

// The answer is false while m_bBusy is set and true otherwise. IsConnecting is not asked here,
// unlike in Form_QueryUnload.
void frmMain::m_oAppStub_QueryEndSession(appstub::EndSessionAnswer& answer) { answer.Answer = !m_bBusy; }

void frmMain::lblFolder1_Click() {
    try {
        // Caption is the full path, not the shortened one the box draws.
        const QString folder = txtSourceFolder->Caption();
        // fromLocalFile keeps a "#" or "%" in a folder name as part of the path, where parsing the
        // text as a URL would not. A path that is no folder, an unplugged drive for example, gives
        // a beep.
        if (qtfiles::IsFolder(folder)) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        else modMain::g_oInteraction->Beep();
    } catch (...) {
    }
}

// Does for the destination what lblFolder1_Click does for the source. The catch matters in both:
// they are called from eventFilter, and an exception must not pass through Qt's event loop.
void frmMain::lblFolder2_Click() {
    try {
        const QString folder = txtDestFolder->Caption();
        if (qtfiles::IsFolder(folder)) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        else modMain::g_oInteraction->Beep();
    } catch (...) {
    }
}
