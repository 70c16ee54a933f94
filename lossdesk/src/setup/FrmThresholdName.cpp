/*
 * Asks for a threshold set's name in a modal dialog. The constructor builds the controls; the
 * caller then calls Setup and exec, and exec reloads the texts on each run before it shows the
 * window. The result travels through two public members: cmdOK_Click fills ThresholdName and
 * clears Canceled, while Cancel and Esc leave Canceled true. The collection passed to Setup is
 * borrowed and is dropped again when the dialog closes.
 */
#include "setup/FrmThresholdName.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppError.h"
#include "ModGlobal.h"
#include "data/CAppThreshold.h"
#include "setup/SetupShell.h"
#include "ui/one_line.h"

namespace lossdesk {

FrmThresholdName::FrmThresholdName(SetupShell& shell, QWidget* owner) : QDialog(owner), m_shell(shell) {
    setObjectName(QStringLiteral("FrmThresholdName"));
    setWindowTitle(QStringLiteral("New Threshold"));
    m_label1 = new QLabel(QStringLiteral("Name:"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_txtName = new QLineEdit(QStringLiteral("New Threshold"), this);
    // The set's name is one row of the exports: no tab, no line break.
    ui::MakeOneLine(m_txtName);
    m_txtName->setObjectName(QStringLiteral("txtName"));
    m_txtName->setMinimumWidth(260);
    m_label1->setBuddy(m_txtName);
    m_cmdOK = new QPushButton(QStringLiteral("OK"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setDefault(true);
    m_cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* row = new QHBoxLayout;
    row->addWidget(m_label1);
    row->addWidget(m_txtName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cmdOK);
    buttons->addWidget(m_cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    setTabOrder(m_txtName, m_cmdOK);
    setTabOrder(m_cmdOK, m_cmdCancel);

    connect(m_cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { reject(); });   // Esc as well
    m_txtName->installEventFilter(this);
}

// Needed again before a later exec that has to propose a name, since done drops the collection.
void FrmThresholdName::Setup(LONG mode, const QString& name, CAppThreshold* thresholds) {
    m_mode = mode;
    ThresholdName = name;
    m_thresholds = thresholds;
}

int FrmThresholdName::exec() {
    Form_Load();
    return QDialog::exec();
}

void FrmThresholdName::Form_Load() {
    // Set on each run, so that an OK from an earlier run cannot pass for one in this run; reject
    // does not touch it.
    Canceled = true;
    ResultsShell& shell = m_shell.Results();
    setWindowTitle(ModGlobal::TranslateText(m_mode == kModeNew ? QStringLiteral("New Threshold - %1%")
                                                               : QStringLiteral("Rename Threshold - %1%"),
                                            shell.AppTitle()));
    shell.TranslateControls(this, QStringLiteral("FrmThresholdName"));
    // The choice hangs on the name, not on the mode: a new set that comes with a name keeps it,
    // and a rename with a blank name gets a proposal.
    if (!ThresholdName.trimmed().isEmpty()) {
        m_txtName->setText(ThresholdName);
    } else {
        if (!m_thresholds)
            throw AppError(static_cast<std::int32_t>(E_POINTER), QStringLiteral("No threshold sets to propose a name from"),
                           QStringLiteral("FrmThresholdName"));
        m_txtName->setText(m_thresholds->NextName());   // uses up a number, even when cancelled
    }
    m_txtName->selectAll();
    m_txtName->setFocus();
}

void FrmThresholdName::cmdOK_Click() {
    try {
        // Trimming serves the test alone: a text of three spaces is refused, while " A " is stored
        // with its spaces.
        if (m_txtName->text().trimmed().isEmpty()) {
            m_shell.Results().ShowMessage(
                ResultsShell::Icon::Stop,
                ModGlobal::TranslateText(QStringLiteral("The threshold name is invalid.%nl%%nl%Please enter a valid name.")),
                ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle);
            return;
        }
        ThresholdName = m_txtName->text();
        Canceled = false;
        accept();
    } catch (...) {
    }
}

bool FrmThresholdName::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_txtName && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A keyboard failure must not be thrown into Qt's event dispatch; the name can still be
        // typed.
        try {
            m_shell.Results().ShowTextBoxKeyboard(m_txtName, true, ModGlobal::TranslateText(QStringLiteral("Threshold Name")),
                                                  QString());
        } catch (...) {
        }
    }
    // The click is not consumed here, so the box still handles the release itself.
    return QDialog::eventFilter(watched, event);
}

void FrmThresholdName::done(int result) {
    m_thresholds = nullptr;   // the collection is the caller's; only its name counter was used
    QDialog::done(result);
}

}  // namespace lossdesk
