// The report dialog: its window, the section list, the title and logo fields, the logo browse
// with its image preview (see frmPrint.h). The report itself is frmPrintReport.cpp's.

#include "report/frmPrint.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPushButton>
#include <QResource>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "ModGlobal.h"
#include "AppError.h"
#include "CAppConfig.h"
#include "CError.h"
#include "common/FileQuery.h"
#include "data/ReservedFile.h"
#include "report/FormatworksObjects.h"
#include "report/ReportHtml.h"
#include "setup/FormHelpers.h"
#include "setup/SetupShell.h"
#include "system/files.h"
#include "ui/open_save_dialog.h"

// Runs the dialog in which the user picks the report's sections, title and logo. The constructor
// builds and connects the widgets, then Form_Load fills them from the configuration; the title and
// logo go back there when their box loses the focus or a logo is browsed for. Each section row
// carries its key, icon and greyed state as item data, so the tree itself records what is
// selected. Clicks on rows and changed text clear m_bReportReady. Logo files are shown, checked
// and copied through ReadLogoFile. Form_Unload gives up the temporary report file and the file
// dialog, from done() or the destructor, whichever comes first.
static void InitReportResources() {
    // Q_INIT_RESOURCE declares an external function, so it works only outside a namespace; that is
    // why this function stands before lossdesk opens.
    Q_INIT_RESOURCE(report);
}

namespace lossdesk {

// The order is that of kSectionCaptions, matched by index: ILRESULTS, at index 6, is shown as
// "Power Meter - Loss". The rows are found again by these keys, not by their translated captions.
const QStringList frmPrint::kSectionKeys = {
    QStringLiteral("LOGO"),       QStringLiteral("JOBINFO"),          QStringLiteral("CABLEINFO"),
    QStringLiteral("UNITINFO"),   QStringLiteral("BISWEEPRESTULTS"),  QStringLiteral("POWERMETERRESULTS"),
    QStringLiteral("ILRESULTS"),  QStringLiteral("ORLRESULTS"),       QStringLiteral("THRESHOLDS"),
    QStringLiteral("FIBERCOMMENT"), QStringLiteral("LOSSREFERENCE")};

namespace {

// One caption for each entry of kSectionKeys, in the same order. Form_Load counts by the keys, so
// a key added without a caption here would read past the end of this array. The texts are
// translated when the rows are made.
const char* const kSectionCaptions[] = {"Logo",         "Job Information",   "Cable Information",   "System Information",
                                        "Bisweep",      "Power Meter - Power", "Power Meter - Loss", "Manual ORL",
                                        "Thresholds",   "Fiber Comment",     "Bisweep Reference"};
// The item data of a row: its section key, the index of its icon in m_icons, and whether it is
// greyed. They start at Qt::UserRole so as not to collide with the roles Qt uses itself.
constexpr int kKeyRole = Qt::UserRole, kIconRole = Qt::UserRole + 1, kGhostRole = Qt::UserRole + 2;

// The two row icons: an empty box, and a box with a check mark (32 x 32).
QIcon BoxIcon(bool checked) {
    QPixmap picture(32, 32);
    // A new QPixmap has undefined contents; without the fill the margin around the box would show
    // whatever was in memory.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(64, 64, 64), 2));
    p.setBrush(Qt::white);
    p.drawRect(5, 5, 22, 22);
    if (checked) {
        p.setPen(QPen(QColor(0, 128, 0), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygon({QPoint(9, 16), QPoint(14, 22), QPoint(23, 9)}));
    }
    return QIcon(picture);
}


// The picture a logo's bytes make; a null image when they make none.
QImage LogoPicture(const QByteArray& bytes) {
    QImage picture;
    // No format is given, so Qt recognises the picture by its bytes and not by the file's
    // extension. When it fails, the image stays null, which is what the callers test.
    picture.loadFromData(bytes);
    return picture;
}

// Copies a picture into the images folder under its own name through a temporary file and a
// rename, as an export replaces a file: the target is judged on the file the name leads to
// (walked to once, then written through that folder): only a regular file is replaced, never
// another user's in a shared folder, nor one the user may not write; and a read-only file is not
// replaced either: its write bits are looked at, so even root is refused. The source is read as
// ReadLogoFile reads.
void CopyLogo(const QString& source, const QString& target) {
    sys::FilePlace place;
    // The target is walked to and judged before the source is read, so a target that is refused
    // costs no reading and nothing is written.
    if (const int error = place.Walk(QFile::encodeName(target).toStdString(), O_PATH)) throw FileFailure(error, target);
    sys::AtomicWriteOptions options;
    // Only an existing file has to pass the checks and hands on its ownership; a new name goes
    // straight to the copy with the default options.
    if (place.File() >= 0) {
        struct stat st {};
        if (::fstat(place.File(), &st) != 0) throw FileFailure(errno, target);
        // The first test that applies decides, and 0 means the file may be replaced. A file of
        // mode 0444 ends at the fourth test, since 0444 & 0222 is 0, and gives EACCES before
        // CanWrite is asked; asking CanWrite alone would let root through.
        int error = S_ISDIR(st.st_mode)                                 ? EISDIR
                    : !S_ISREG(st.st_mode)                              ? sys::kNotRegularFile
                    : !place.MayTakeOver(st)                            ? EACCES
                    : (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? EACCES
                                                                        : sys::CanWrite(place.File());
        if (error) throw FileFailure(error, target);
        // The mask drops the file type and keeps the permission, set-id and sticky bits: an
        // st_mode of 0100644 is passed on as 0644.
        options.ownership = sys::FileOwnership{st.st_uid, st.st_gid, st.st_mode & 07777u};   // the copy keeps them
    }
    QByteArray bytes;
    // A failure here names the source, the others in this function name the target, so the message
    // points at the file that is at fault.
    if (const int error = ReadLogoFile(source, bytes)) throw FileReadFailure(error, source);
    sys::AtomicFileWriter out;
    // The place judged above is handed over, not the path, so the copy goes to the folder that was
    // checked even if the path has since come to lead elsewhere. `place` must not be used after
    // this.
    if (const int error = out.Open(std::move(place), options)) throw FileFailure(error, target);
    out.Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (const int error = out.Commit()) throw FileFailure(error, target);
}

}  // namespace

// The program's built-in logo, or an empty array when the resource is not there; WriteDefaultLogo
// gives up on an empty one. Registering the resources again on a later call does no harm.
QByteArray frmPrint::DefaultLogoBytes() {
    InitReportResources();
    const QResource resource(QStringLiteral(":/report/logo_quorvel.gif"));
    return resource.isValid() ? resource.uncompressedData() : QByteArray();
}

// Form_Load comes last because it needs every widget in place. It may throw, for example when the
// report folder is refused; the exception then leaves the constructor and no dialog comes into
// being.
frmPrint::frmPrint(SetupShell& shell, FormatworksObjects& objects, QWidget* owner)
    : QDialog(owner), m_shell(shell), m_objects(objects) {
    setObjectName(QStringLiteral("frmPrint"));
    m_icons[kIconUnselected] = BoxIcon(false);
    m_icons[kIconSelected] = BoxIcon(true);

    m_frmReportDetails = Named(new QGroupBox(QStringLiteral("Report Details"), this), "frmReportDetails");
    m_lvReportDetails = Named(new QTreeWidget(m_frmReportDetails), "lvReportDetails");
    m_lvReportDetails->setHeaderHidden(true);
    m_lvReportDetails->setRootIsDecorated(false);
    m_lvReportDetails->setIconSize(QSize(20, 20));
    m_lvReportDetails->setSelectionMode(QAbstractItemView::NoSelection);
    m_cmdSelectAll = Named(new QPushButton(QStringLiteral("Select All"), m_frmReportDetails), "cmdSelectAll");
    m_cmdUnselectAll = Named(new QPushButton(QStringLiteral("Deselect All"), m_frmReportDetails), "cmdUnselectAll");
    auto* selection = new QHBoxLayout;
    selection->addWidget(m_cmdSelectAll);
    selection->addWidget(m_cmdUnselectAll);
    selection->addStretch(1);
    auto* details = new QVBoxLayout(m_frmReportDetails);
    details->addWidget(m_lvReportDetails, 1);
    details->addLayout(selection);

    m_frmDocumentHeader = Named(new QGroupBox(QStringLiteral("Report Header"), this), "frmDocumentHeader");
    m_lblReportTitle = Named(new QLabel(QStringLiteral("Title"), m_frmDocumentHeader), "lblReportTitle");
    m_textTitle = Named(new QLineEdit(m_frmDocumentHeader), "textTitle");
    m_lblLogoFileName = Named(new QLabel(QStringLiteral("Logo"), m_frmDocumentHeader), "lblLogoFileName");
    m_textLogo = Named(new QLineEdit(m_frmDocumentHeader), "textLogo");
    m_cmdBrowse = Named(new QPushButton(QStringLiteral("Browse..."), m_frmDocumentHeader), "cmdBrowse");
    m_imageLogo = Named(new QLabel(m_frmDocumentHeader), "ImageLogo");
    m_imageLogo->setMinimumHeight(40);
    m_imageLogo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* header = new QGridLayout(m_frmDocumentHeader);
    header->addWidget(m_lblReportTitle, 0, 0);
    header->addWidget(m_textTitle, 0, 1, 1, 2);
    header->addWidget(m_lblLogoFileName, 1, 0);
    header->addWidget(m_textLogo, 1, 1);
    header->addWidget(m_cmdBrowse, 1, 2);
    header->addWidget(m_imageLogo, 2, 1, 1, 2);
    header->setRowStretch(3, 1);

    // The preview pane handed to the logo file dialog.
    m_picPreview = Named(new QWidget(this), "picPreview");
    m_picPreview->setFixedWidth(220);
    auto* frmPreview = Named(new QGroupBox(QStringLiteral("Image Preview"), m_picPreview), "frmPreview");
    m_picPreviewImageHolder = Named(new QFrame(frmPreview), "picPreviewImageHolder");
    static_cast<QFrame*>(m_picPreviewImageHolder)->setFrameShape(QFrame::StyledPanel);
    m_picPreviewImageHolder->setFixedSize(190, 140);
    m_imgPreview = Named(new QLabel(m_picPreviewImageHolder), "imgPreview");
    // The offset of 2 pixels goes with the 4 that ShowImagePreview takes off the holder's inner
    // size: a picture of full size keeps 2 pixels free on each side.
    m_imgPreview->move(2, 2);
    m_lblPreviewSize = Named(new QLabel(QStringLiteral("Size:"), frmPreview), "lblPreviewSize");
    m_lblPreviewFileName = Named(new QLabel(QStringLiteral("Filename:"), frmPreview), "lblPreviewFileName");
    auto* preview = new QVBoxLayout(frmPreview);
    preview->addWidget(m_picPreviewImageHolder);
    preview->addWidget(m_lblPreviewSize);
    preview->addWidget(m_lblPreviewFileName);
    preview->addStretch(1);
    (new QVBoxLayout(m_picPreview))->addWidget(frmPreview);
    m_picPreview->hide();

    m_chkSaveToFile = Named(new QCheckBox(QStringLiteral("Save to File ..."), this), "chkSaveToFile");
    m_cmdPriview = Named(new QPushButton(QStringLiteral("Preview"), this), "cmdPriview");
    m_cmdPrint = Named(new QPushButton(QStringLiteral("Print"), this), "cmdPrint");
    m_cmdPrint->setDefault(true);
    m_cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    m_cmdHelp = Named(new QToolButton(this), "cmdHelp");
    m_cmdHelp->setText(QStringLiteral("?"));
    m_cmdHelp->setToolTip(QStringLiteral("Help"));
    auto* commands = new QHBoxLayout;
    commands->addWidget(m_cmdHelp);
    commands->addWidget(m_chkSaveToFile);
    commands->addStretch(1);
    commands->addWidget(m_cmdPriview);
    commands->addWidget(m_cmdPrint);
    commands->addWidget(m_cmdCancel);

    auto* panes = new QHBoxLayout;
    panes->addWidget(m_frmReportDetails, 1);
    panes->addWidget(m_frmDocumentHeader, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(panes, 1);
    layout->addLayout(commands);
    resize(720, 420);

    connect(m_lvReportDetails, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row) { lvReportDetails_ItemClick(row); });
    connect(m_cmdSelectAll, &QPushButton::clicked, this, [this] { SelectAll(kIconSelected); });
    connect(m_cmdUnselectAll, &QPushButton::clicked, this, [this] { SelectAll(kIconUnselected); });
    connect(m_textTitle, &QLineEdit::textChanged, this, [this] { m_bReportReady = false; });
    connect(m_textLogo, &QLineEdit::textChanged, this, [this] { m_bReportReady = false; });
    connect(m_cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
    connect(m_chkSaveToFile, &QCheckBox::toggled, this, [this](bool on) {
        IgnoringFailure([&] { m_cmdPrint->setText(ModGlobal::TranslateText(on ? QStringLiteral("Save") : QStringLiteral("Print"))); });
    });
    connect(m_cmdPriview, &QPushButton::clicked, this, [this] { cmdPriview_Click(); });
    connect(m_cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { IgnoringFailure([&] { reject(); }); });
    connect(m_cmdHelp, &QToolButton::clicked, this, [this] { cmdHelp_Click(); });
    for (QLineEdit* box : {m_textTitle, m_textLogo}) box->installEventFilter(this);

    Form_Load();
}

// Covers a dialog destroyed without having gone through done(); after done() the call does
// nothing.
frmPrint::~frmPrint() {
    Form_Unload();
}

QString frmPrint::ErrorTitle() const {
    return ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle;
}

// The order matters. The report folder is checked before the temporary file is reserved, so a
// refusal leaves no file behind; the controls are translated before their widths are measured; and
// the logo box is filled before the LOGO row is greyed or not by its text.
void frmPrint::Form_Load() {
    ResultsShell& shell = m_shell.Results();
    CAppConfig& settings = m_shell.Results().Config();
    m_cmdHelp->setVisible(!m_shell.HelpFileName().isEmpty());
    m_bReportReady = false;
    // A report folder that is not the user's own is not used: no report without it.
    if (!settings.ReportFolderRefusal().isEmpty()) throw AppError(kErrorPathNotFound, settings.ReportFolderRefusal());
    // The file stays with the dialog for its lifetime; Form_Unload removes it.
    m_sTempReportFile = ReserveFile(settings.PrintPath(), QStringLiteral("."), QStringLiteral(".tmp.xml"));
    setWindowTitle(ModGlobal::TranslateText(QStringLiteral("Print - %1%"), shell.AppTitle()));
    shell.TranslateControls(this, QStringLiteral("frmPrint"));

    // After translation: Select All and Deselect All exactly as wide as the wider caption;
    // Preview, Print and Cancel at least as wide as the widest.
    const int selectWidth = std::max(m_cmdSelectAll->sizeHint().width(), m_cmdUnselectAll->sizeHint().width());
    m_cmdSelectAll->setFixedWidth(selectWidth);
    m_cmdUnselectAll->setFixedWidth(selectWidth);
    int commandWidth = 0;
    for (QPushButton* b : {m_cmdPriview, m_cmdPrint, m_cmdCancel}) commandWidth = std::max(commandWidth, b->sizeHint().width());
    // A minimum and not a fixed width, because the Print button changes its caption to Save with
    // the check box and may then need more room.
    for (QPushButton* b : {m_cmdPriview, m_cmdPrint, m_cmdCancel}) b->setMinimumWidth(commandWidth);

    for (qsizetype i = 0; i < kSectionKeys.size(); ++i) {
        auto* row = new QTreeWidgetItem(m_lvReportDetails, {ModGlobal::TranslateText(QString::fromLatin1(kSectionCaptions[i]))});
        row->setData(0, kKeyRole, kSectionKeys[i]);
        // Every row starts selected; the LOGO row is put right at the end of Form_Load, once the
        // logo box has its text.
        SetRowIcon(row, kIconSelected);
    }

    m_textTitle->setText(settings.ReportName());

    QPixmap defaultLogo;
    defaultLogo.loadFromData(DefaultLogoBytes(), "GIF");
    m_imageLogo->setPixmap(defaultLogo);
    // First the default logo, which a new profile names without a folder.
    WriteDefaultLogo();
    // A stored logo that is missing or no picture is named and left out of the report; the box
    // still shows it, so that the user can choose another.
    const QString stored = settings.LogoFileName();
    if (stored.trimmed().isEmpty()) {
        m_textLogo->clear();
    } else {
        m_textLogo->setText(FileNamePart(stored));
        // LogoUsable is called for its message only: ShowLogo tells that the logo failed,
        // LogoUsable tells the user why.
        if (!ShowLogo(StoredLogoFile())) LogoUsable();
    }
    GhostLogoRowWhenEmpty(true);
}

// The stored logo as a path to open. A setting with a folder is returned as it is; a bare name is
// taken to lie in the images folder, so "site.gif" becomes that name under PrintImagesPath.
QString frmPrint::StoredLogoFile() const {
    const QString stored = m_shell.Results().Config().LogoFileName();
    if (!FolderPart(stored).trimmed().isEmpty()) return stored;
    return ModGlobal::JoinPath(m_shell.Results().Config().PrintImagesPath(), stored);
}

// Shows the file in the dialog and returns whether it could, without a message. On failure the
// label is cleared, so that the picture of an earlier logo does not stand beside another name.
bool frmPrint::ShowLogo(const QString& path) {
    QByteArray bytes;
    QPixmap picture;
    if (ReadLogoFile(path, bytes) != 0 || !picture.loadFromData(bytes)) {
        m_imageLogo->clear();
        return false;
    }
    m_imageLogo->setPixmap(picture);
    return true;
}

// Reads the stored logo anew at each call, so the answer holds for the file as it is now.
// m_logoNamed keeps only the last file complained of: the same bad file is named once however
// often it is asked about, but naming A, then B, then A again gives three messages. The result is
// false each time, message or not.
bool frmPrint::LogoUsable() {
    const QString file = StoredLogoFile();
    QByteArray bytes;
    const int error = ReadLogoFile(file, bytes);
    if (error == 0 && !LogoPicture(bytes).isNull()) return true;
    if (file != m_logoNamed) {
        m_logoNamed = file;
        // Missing, not a picture, or not read (a FIFO, a device, a folder, a file too large, a
        // link not followed): said in words.
        const QString text =
            error == 0 ? ModGlobal::TranslateText(
                             QStringLiteral("The logo \"%1%\" is not a picture.%nl%The report is made without it."), file)
            : error == ENOENT
                ? ModGlobal::TranslateText(
                      QStringLiteral("The logo \"%1%\" cannot be found.%nl%The report is made without it."), file)
                : ModGlobal::TranslateText(
                      QStringLiteral("The logo \"%1%\" cannot be read.%nl%%2%%nl%The report is made without it."),
                      file, FileReadCause(error));
        m_shell.Results().ShowMessage(ResultsShell::Icon::Exclamation, text,
                                      ModGlobal::Texts().WarningTitlePrefix + ModGlobal::Texts().ProgramTitle);
    }
    return false;
}

// The default logo in the images folder, made read-only when it is missing; anything already at
// the name (a file, a link, whatever it is) is left alone, and a failure leaves the dialog without
// it, silently. Written whole or not at all.
void frmPrint::WriteDefaultLogo() {
    try {
        const QString images = m_shell.Results().Config().PrintImagesPath();
        const std::string path = QFile::encodeName(ModGlobal::JoinPath(images, kDefaultLogo)).toStdString();
        const QByteArray bytes = DefaultLogoBytes();
        if (bytes.isEmpty()) return;
        sys::AtomicWriteOptions once;
        // Without write bits the default logo is also kept from being overwritten by a browsed
        // logo of the same name, since CopyLogo refuses such a target.
        once.mode = 0444;
        once.noReplace = true;
        const std::string_view data(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        // The folder is made only when the first attempt shows that it is missing. The result of
        // the second attempt is not looked at, as the dialog works without the file.
        if (sys::WriteFileAtomic(path, data, once) == ENOENT) {   // no images folder yet
            ModGlobal::EnsureFolder(images);
            sys::WriteFileAtomic(path, data, once);
        }
    } catch (...) {
    }
}

void frmPrint::Form_Unload() {
    // A closed dialog comes here twice, from done() and from the destructor; the flag keeps the
    // second call from removing a file at a name that is no longer the dialog's.
    if (m_unloaded) return;
    m_unloaded = true;
    IgnoringFailure([&] {
        if (!m_sTempReportFile.isEmpty()) RemoveFile(m_sTempReportFile);
    });
    m_oOpenSaveDlg.reset();
}

// QDialog passes accept() and reject() through here, so the temporary file is given up however the
// dialog ends, and before the base class announces that it has finished.
void frmPrint::done(int result) {
    Form_Unload();
    QDialog::done(result);
}

// Returns nullptr for a key without a row; RowIcon then answers 0 and RowGhosted false.
QTreeWidgetItem* frmPrint::Row(const QString& key) const {
    for (int i = 0; i < m_lvReportDetails->topLevelItemCount(); ++i)
        if (m_lvReportDetails->topLevelItem(i)->data(0, kKeyRole).toString() == key) return m_lvReportDetails->topLevelItem(i);
    return nullptr;
}

int frmPrint::RowIcon(const QString& key) const {
    const QTreeWidgetItem* row = Row(key);
    return row ? row->data(0, kIconRole).toInt() : 0;
}

bool frmPrint::RowGhosted(const QString& key) const {
    const QTreeWidgetItem* row = Row(key);
    return row && row->data(0, kGhostRole).toBool();
}

// The index is stored beside the picture because a row's state is read back from the data, not
// from the icon. `icon` indexes m_icons directly, so it must be kIconUnselected or kIconSelected.
void frmPrint::SetRowIcon(QTreeWidgetItem* row, int icon) {
    row->setData(0, kIconRole, icon);
    row->setIcon(0, m_icons[icon]);
}

void frmPrint::SetRowGhosted(QTreeWidgetItem* row, bool ghosted) {
    row->setData(0, kGhostRole, ghosted);
    // Only the colour changes; the item stays enabled and still receives clicks, which is why
    // lvReportDetails_ItemClick looks at the greyed state itself.
    row->setForeground(0, palette().color(ghosted ? QPalette::Disabled : QPalette::Active, QPalette::Text));
}

// The "LOGO" row is greyed while the logo box is empty, and then unselected; with `iconToo` an
// ungreyed row is selected.
void frmPrint::GhostLogoRowWhenEmpty(bool iconToo) {
    QTreeWidgetItem* row = Row(QStringLiteral("LOGO"));
    if (!row) return;
    // Spaces alone count as text here; textLogo_Validate empties a blank box before it calls this.
    const bool ghosted = m_textLogo->text().isEmpty();
    SetRowGhosted(row, ghosted);
    if (ghosted)
        SetRowIcon(row, kIconUnselected);
    else if (iconToo)
        SetRowIcon(row, kIconSelected);
}

// A selected row is always unselected by a click. An unselected one becomes selected unless it is
// greyed, in which case it stays as it is.
void frmPrint::lvReportDetails_ItemClick(QTreeWidgetItem* row) {
    m_bReportReady = false;
    if (row->data(0, kIconRole).toInt() == kIconUnselected)
        SetRowIcon(row, row->data(0, kGhostRole).toBool() ? kIconUnselected : kIconSelected);
    else
        SetRowIcon(row, kIconUnselected);
}

void frmPrint::SelectAll(int icon) {
    m_bReportReady = false;
    IgnoringFailure([&] {
        for (int i = 0; i < m_lvReportDetails->topLevelItemCount(); ++i) SetRowIcon(m_lvReportDetails->topLevelItem(i), icon);
    });
}

void frmPrint::textTitle_Validate() {
    IgnoringFailure([&] {
        m_shell.Results().Config().SetReportName(m_textTitle->text());   // written at once, changed or not
    });
}

// Takes over what was typed in three steps, each guarded on its own, so that a failure to store
// the name still leaves the box, the picture and the LOGO row brought up to date. A name that
// leads to no file is not stored, and the second step then puts the name of the logo still stored
// back in the box.
void frmPrint::textLogo_Validate() {
    CAppConfig& settings = m_shell.Results().Config();
    IgnoringFailure([&] {
        const QString text = m_textLogo->text();
        if (text.trimmed().isEmpty()) {
            m_textLogo->clear();
        } else if (FolderPart(text).trimmed().isEmpty()) {
            const QString inImages = ModGlobal::JoinPath(settings.PrintImagesPath(), text);
            if (qtfiles::Exists(inImages)) {
                settings.SetLogoFileName(inImages);   // written at once
            }
        } else if (qtfiles::Exists(text)) {
            settings.SetLogoFileName(text);   // stored where it is, not copied; written at once
        }
    });
    IgnoringFailure([&] {
        if (m_textLogo->text().isEmpty()) {
            m_imageLogo->clear();
        } else {
            // The box shows the name alone, even for a logo kept in another folder; the full path
            // lives in the configuration.
            m_textLogo->setText(FileNamePart(settings.LogoFileName()));
            ShowLogo(StoredLogoFile());
        }
    });
    IgnoringFailure([&] { GhostLogoRowWhenEmpty(false); });
}

void frmPrint::cmdBrowse_Click() {
    m_bBrowseLogo = true;
    CAppConfig& settings = m_shell.Results().Config();
    try {
        m_oOpenSaveDlg = std::make_unique<ui::OpenSaveDlg>();
        ui::OpenSaveDlg& dialog = *m_oOpenSaveDlg;
        m_lblPreviewFileName->clear();
        m_lblPreviewSize->clear();
        m_imgPreview->clear();
        dialog.SetWidth(700);
        dialog.SetHeight(450);
        dialog.SetFlags(0);
        dialog.SetFileName(QString());
        const QString typed = m_textLogo->text().trimmed();
        const QString folder = FolderPart(typed);
        // The dialog opens at the typed file only when its folder exists, otherwise in the images
        // folder with no name filled in.
        if (qtfiles::IsFolder(folder)) {
            dialog.SetInitialFolder(folder);
            dialog.SetFileName(FileNamePart(typed));
        } else {
            dialog.SetInitialFolder(settings.PrintImagesPath());
        }
        dialog.SetDefaultExtension(QStringLiteral("gif"));
        dialog.SetFilter(QStringLiteral("Image Files (*.gif;*.jpg;*.jpeg)|*.gif;*.jpg;*.jpeg|"));
        dialog.SetFilter(ModGlobal::TranslateText(dialog.Filter()));
        dialog.SetTitle(QStringLiteral("Browse for Logo Image File ..."));
        QFileDialog* files = dialog.Dialog();
        m_shell.Results().TranslateControls(files, QStringLiteral("OpenSaveDlg"));
        // The preview pane beside the file list, following the file under the cursor.
        if (auto* grid = qobject_cast<QGridLayout*>(files->layout())) {
            // columnCount() is the first column past those in use, so with columns 0 to 2 the pane
            // goes into column 3, over the full height. Adding it makes the file dialog its
            // parent. A dialog without a grid layout simply goes without the preview.
            grid->addWidget(m_picPreview, 0, grid->columnCount(), grid->rowCount(), 1);
            m_picPreview->show();
        }
        connect(files, &QFileDialog::currentChanged, this, [this](const QString& path) { ShowImagePreview(path); });
        // A file chosen in the list, or its name typed: the dialog's folder and that name.
        if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            connect(name, &QLineEdit::textChanged, this,
                    [this, files](const QString& text) { ShowImagePreview(files->directory().filePath(text)); });

        if (dialog.ShowOpen(this, 0)) {
            const QString chosen = dialog.FileName();
            ShowLogo(chosen);
            // A folder named in other letters is another folder: the logo is copied.
            if (QDir::cleanPath(QFileInfo(chosen).absolutePath()) != QDir::cleanPath(settings.PrintImagesPath())) {
                const QString copy = ModGlobal::JoinPath(settings.PrintImagesPath(), FileNamePart(chosen));
                // Copied before the setting is changed: if the copy fails, the exception skips the
                // lines below, and both the configuration and the box keep the previous logo.
                CopyLogo(chosen, copy);
                settings.SetLogoFileName(copy);
            } else {
                settings.SetLogoFileName(chosen);
            }
            m_textLogo->setText(FileNamePart(chosen));
            SetRowIcon(Row(QStringLiteral("LOGO")), kIconSelected);
        }
    } catch (...) {
        CError failure;
        failure.Routine = QStringLiteral("frmPrint::cmdBrowse_Click");
        m_shell.Results().ShowErrMessage(failure);
    }
    IgnoringFailure([&] {
        m_picPreview->hide();
        // The pane must be taken back before the file dialog is destroyed below. A Qt parent
        // deletes its children, so m_picPreview and the labels in it would otherwise point at
        // deleted widgets at the next browse. This part runs after a failure too.
        m_picPreview->setParent(this);
        m_oOpenSaveDlg.reset();
        // Passing false leaves the selection of an ungreyed row as the user has it, also when the
        // browse was cancelled.
        GhostLogoRowWhenEmpty(false);
    });
}

void frmPrint::ShowImagePreview(const QString& path) {
    QByteArray bytes;
    const int error = ReadLogoFile(path, bytes);
    // A name that leads to no file (a folder, a name being typed) leaves the preview as it is.
    if (error == ENOENT || error == ENOTDIR || error == EISDIR || error == sys::kNotRegularFile) return;
    // Any other read error counts like a file that is no picture: the pane is emptied, so it does
    // not go on showing the file looked at before.
    const QImage image = error == 0 ? LogoPicture(bytes) : QImage();
    if (image.isNull()) {
        m_imgPreview->clear();
        m_lblPreviewFileName->clear();
        m_lblPreviewSize->clear();
        return;
    }
    m_imgPreview->hide();
    m_lblPreviewFileName->setText(ModGlobal::TranslateText(QStringLiteral("File Name: %1%"), FileNamePart(path)));
    m_lblPreviewSize->setText(ModGlobal::TranslateText(QStringLiteral("Size: %1%x%2% pixels"), QString::number(image.width()), QString::number(image.height())));
    // Each dimension squeezed on its own to the holder's inner size; the aspect is not kept.
    const QRect inner = m_picPreviewImageHolder->contentsRect();
    // Smaller pictures keep their size, none is enlarged. With an inner size of 188 x 138 the
    // limits are 184 and 134: 800 x 600 is shown as 184 x 134, 800 x 100 as 184 x 100, and 100 x
    // 50 unchanged.
    const int width = std::min(image.width(), inner.width() - 4);
    const int height = std::min(image.height(), inner.height() - 4);
    m_imgPreview->setPixmap(QPixmap::fromImage(image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    m_imgPreview->resize(width, height);
    m_imgPreview->show();
}

void frmPrint::cmdHelp_Click() {
    try {
        m_shell.ShowApplicationHelp(static_cast<qint32>(kHelpTopic));
    } catch (...) {
        m_shell.Results().LogError2(QStringLiteral("frmPrint.cmdHelp_Click"), CError());
    }
}

// Only listens to the two text boxes: the event goes on to the base class afterwards, so the boxes
// keep their normal behaviour.
bool frmPrint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_textTitle || watched == m_textLogo) {
        // Focus is also lost when another window comes to the front, so the validations run then
        // as well, and must cope with text that has not changed.
        if (event->type() == QEvent::FocusOut) {
            if (watched == m_textTitle)
                textTitle_Validate();
            else
                textLogo_Validate();
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            IgnoringFailure([&] {
                auto* box = static_cast<QLineEdit*>(watched);
                // The label beside the box serves as the caption, in the language Form_Load has
                // put it into.
                m_shell.Results().ShowTextBoxKeyboard(box, true, (box == m_textTitle ? m_lblReportTitle : m_lblLogoFileName)->text(),
                                                      QString());
            });
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace lossdesk
