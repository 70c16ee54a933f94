/*
 * Builds the overwrite question, fills it in at its first show and returns the answer. Ask runs
 * the dialog; showEvent calls Form_Load, which translates the controls, puts in the file name and
 * saves the screen pointer. A button stores its reply before it closes the dialog, and Ask then
 * gives the pointer back and packs the reply together with the check box.
 */
#include "windows/frmConfirmOverwriteFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "app/modMain.h"
#include "common/CTranslator.h"
#include "ui/fit_text.h"
#include "ui/screen_pointer.h"

frmConfirmOverwriteFile::frmConfirmOverwriteFile(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmConfirmOverwriteFile"));
    setFont(QFont(QStringLiteral("Tahoma")));
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    // The markers stay in the text until Form_Load fills them, so that the translator sees the
    // message with its placeholders.
    lblInfo = new QLabel(QStringLiteral("A file named '%1%' already exists.%nl%%nl%Are you sure you want to overwrite it?"),
                         this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setTextFormat(Qt::PlainText);
    lblInfo->setWordWrap(true);
    chkDontShow = new QCheckBox(QStringLiteral("&Do not show this message again"), this);
    chkDontShow->setObjectName(QStringLiteral("chkDontShow"));
    cmdYes = new QPushButton(QStringLiteral("&Yes"), this);
    cmdYes->setObjectName(QStringLiteral("cmdYes"));
    cmdNo = new QPushButton(QStringLiteral("&No"), this);
    cmdNo->setObjectName(QStringLiteral("cmdNo"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton* b : {cmdYes, cmdNo, cmdCancel}) {
        // A QDialog makes its push buttons auto-default, and Enter would then press one that does
        // not have the focus.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
    grid->addWidget(lblInfo, 0, 1, 1, 2);
    grid->addWidget(chkDontShow, 1, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdYes);
    buttons->addWidget(cmdNo);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 1, 2);
    setTabOrder(chkDontShow, cmdYes);
    setTabOrder(cmdYes, cmdNo);
    setTabOrder(cmdNo, cmdCancel);

    connect(cmdYes, &QPushButton::clicked, this, [this] {
        Cancel = false;
        // The reply is stored first because accept ends the exec that Ask waits in. A close by the
        // title bar passes through none of these handlers and leaves m_button at Closed.
        m_button = OverwriteReply::Yes;
        accept();
    });
    connect(cmdNo, &QPushButton::clicked, this, [this] {
        m_button = OverwriteReply::No;
        reject();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        m_button = OverwriteReply::Cancel;
        reject();
    });
}

frmConfirmOverwriteFile::~frmConfirmOverwriteFile() {
    // Reached with m_loaded still set when the dialog was shown without Ask; after Ask the pointer
    // is already back.
    if (m_loaded) ui::SetScreenMousePointer(m_savedPointer);
}

void frmConfirmOverwriteFile::Form_Load() {
    m_loaded = true;
    Cancel = true;
    setWindowTitle(modMain::WarningTitle());
    if (modMain::g_oTranslator) {
        QList<QObject*> controls{lblInfo, chkDontShow, cmdYes, cmdNo, cmdCancel};
        modMain::g_oTranslator->TranslateControls(controls, QStringLiteral("frmConfirmOverwriteFile"), QString());
    }
    // A file name has no blank to wrap at: a long one is wrapped where it must be, so that the
    // dialog and its buttons stay on the screen and the whole name shows.
    lblInfo->setText(ui::WrapLongRuns(modMain::FillPlaceholders(lblInfo->text(), {FileName}), lblInfo->fontMetrics(),
                                      ui::MessageTextWidth(parentWidget() ? parentWidget() : this)));
    m_savedPointer = ui::ScreenMousePointer();
    ui::SetScreenMousePointer(1);   // the arrow
}

void frmConfirmOverwriteFile::showEvent(QShowEvent* event) {
    // A second show, after a hide for example, must not load again: the saved pointer would be
    // overwritten with the arrow.
    if (!m_loaded) {
        Form_Load();
        // The dialog was sized for the message as designed, before its file name was filled
        // in and its line breaks made: sized again, the whole message shows.
        adjustSize();
    }
    QDialog::showEvent(event);
}

void frmConfirmOverwriteFile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cmdCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

OverwriteReply frmConfirmOverwriteFile::Ask() {
    exec();
    ui::SetScreenMousePointer(m_savedPointer);
    // Tells the destructor that the pointer has been restored.
    m_loaded = false;
    OverwriteReply reply;
    reply.button = m_button;
    reply.dontShowAgain = chkDontShow->isChecked();
    return reply;
}
