// The settings dialog's instrument and preference tabs (Bisweep, Power Meter, Preferences,
// Compatibility): their controls and the handlers that keep them consistent. Nothing of them is
// loaded or stored; the Preferences tab's colour options flip the main window's result panels
// at once.

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AppError.h"
#include "ModGlobal.h"
#include "setup/FormHelpers.h"
#include "setup/SetupShell.h"
#include "setup/frmSetup.h"
#include "ui/separator_frame.h"
#include "ui/up_down_list.h"

namespace lossdesk {
namespace {

// Builds four tab pages as framed groups of controls and wires the rules between them. On the
// Bisweep page user clicks keep the settings options and the measurement boxes in step, and a
// fibre mode click asks the LaserWavelengths callback which laser boxes to show. The Power Meter
// page lets two buttons add to and remove from a list held in the widget alone, and a colour
// choice on the Preferences page calls the shell at once. Handlers bound to clicked stay quiet
// when code calls setChecked; those bound to textChanged and toggled do not. BuildBisweepTab must
// run before UpdateLaserChecks, which uses its boxes.
QLineEdit* Box(QWidget* parent, const char* name, const char* text = "") {
    return Named(new QLineEdit(QString::fromLatin1(text), parent), QString::fromLatin1(name));
}

}  // namespace

// The two settings radios exclude each other because they share the setup group as parent; the
// fibre modes do the same in their own group. Moving a radio to another parent breaks its pair.
void frmSetup::BuildBisweepTab(QWidget* page) {
    auto* setup = Named(new QGroupBox(QStringLiteral("Measurement Setup"), page), QStringLiteral("FrameMeasurementSetup"));
    auto* grid = new QGridLayout(setup);
    // Counts the grid rows from the top: the settings title takes row 0 and its options row 1,
    // loss rows 2 and 3, ORL rows 4 and 5, dispersion and length rows 6 to 8, which leaves row 9
    // for the stretch.
    int row = 0;
    grid->addWidget(Named(new ui::SeparatorFrame(QStringLiteral("Settings Options"), setup), QStringLiteral("XSeparatorSettings")),
                    row++, 0, 1, 3);
    m_optionSettingsUser = Named(new QRadioButton(QStringLiteral("User Settings"), setup), QStringLiteral("OptionSettingsUser"));
    m_optionSettingsAuto = Named(new QRadioButton(QStringLiteral("Automatic Settings"), setup), QStringLiteral("OptionSettingsAuto"));
    grid->addWidget(m_optionSettingsUser, row, 0);
    grid->addWidget(m_optionSettingsAuto, row++, 1);
    const char* captions[] = {"1310 nm", "1550 nm", "1625 nm"};
    grid->addWidget(Named(new ui::SeparatorFrame(QStringLiteral("Source(s) used for loss"), setup), QStringLiteral("XSeparatorLoss")),
                    row++, 0, 1, 3);
    // Box i goes to column i, so the row moves on only after the loop. Loss and ORL boxes of one
    // index belong to the same laser, as UpdateLaserChecks gives them one caption.
    for (int i = 0; i < 3; ++i) {
        m_checkLossLaser[static_cast<std::size_t>(i)] =
            Named(new QCheckBox(QString::fromLatin1(captions[i]), setup), QStringLiteral("CheckLossLaser(%1)").arg(i));
        grid->addWidget(m_checkLossLaser[static_cast<std::size_t>(i)], row, i);
    }
    ++row;
    grid->addWidget(Named(new ui::SeparatorFrame(QStringLiteral("Source(s) used for ORL"), setup), QStringLiteral("XSeparatorOrl")),
                    row++, 0, 1, 3);
    for (int i = 0; i < 3; ++i) {
        m_checkOrlLaser[static_cast<std::size_t>(i)] =
            Named(new QCheckBox(QString::fromLatin1(captions[i]), setup), QStringLiteral("CheckOrlLaser(%1)").arg(i));
        grid->addWidget(m_checkOrlLaser[static_cast<std::size_t>(i)], row, i);
    }
    ++row;
    grid->addWidget(Named(new ui::SeparatorFrame(QStringLiteral("Chromatic Dispersion and Fiber Length"), setup),
                          QStringLiteral("XSeparatorCD")),
                    row++, 0, 1, 3);
    m_checkFiberLength = Named(new QCheckBox(QStringLiteral("Fiber Length: Active"), setup), QStringLiteral("CheckFiberLength"));
    m_checkCD = Named(new QCheckBox(QStringLiteral("Chromatic Dispersion Function: Active"), setup), QStringLiteral("CheckCD"));
    grid->addWidget(m_checkFiberLength, row++, 0, 1, 3);
    grid->addWidget(m_checkCD, row++, 0, 1, 3);
    grid->setRowStretch(row, 1);   // the rows at the top, whichever laser boxes show

    auto* mode = Named(new QGroupBox(QStringLiteral("Fiber Mode"), page), QStringLiteral("FrameFiberMode"));
    auto* modeLayout = new QVBoxLayout(mode);
    const char* modes[] = {"Singlemode", "Multimode"};
    for (int i = 0; i < 2; ++i) {
        m_optionFiberMode[static_cast<std::size_t>(i)] =
            Named(new QRadioButton(QString::fromLatin1(modes[i]), mode), QStringLiteral("OptionFiberMode(%1)").arg(i));
        modeLayout->addWidget(m_optionFiberMode[static_cast<std::size_t>(i)]);
        // clicked also fires when the selected mode is clicked again, so each click asks for the
        // lasers anew.
        connect(m_optionFiberMode[static_cast<std::size_t>(i)], &QRadioButton::clicked, this, [this] { UpdateLaserChecks(); });
    }

    auto* type = Named(new QGroupBox(QStringLiteral("Fiber Type"), page), QStringLiteral("FrameFiberType"));
    auto* typeLayout = new QGridLayout(type);
    m_txtCDFunction = Box(type, "TxtCDFunction");
    m_upDownListFiberType = Named(new ui::UpDownList(type), QStringLiteral("UpDownListFiberType"));
    m_txtIOR = Box(type, "TxtIOR");
    typeLayout->addWidget(Named(new QLabel(QStringLiteral("Chromatic Dispersion Function:"), type), QStringLiteral("LabelCDFunction")), 0, 0);
    typeLayout->addWidget(m_txtCDFunction, 0, 1);
    typeLayout->addWidget(Named(new QLabel(QStringLiteral("Fiber Type:"), type), QStringLiteral("LabelFiberType")), 1, 0);
    typeLayout->addWidget(m_upDownListFiberType, 1, 1);
    typeLayout->addWidget(Named(new QLabel(QStringLiteral("IOR:"), type), QStringLiteral("LabelIOR")), 2, 0);
    typeLayout->addWidget(m_txtIOR, 2, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(mode);
    right->addWidget(type);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(setup, 3);
    layout->addLayout(right, 2);

    // Automatic settings and ticked boxes exclude each other: this direction clears all eight
    // boxes, and the handlers below select User Settings when a box is ticked.
    connect(m_optionSettingsAuto, &QRadioButton::clicked, this, [this] {
        if (!m_optionSettingsAuto->isChecked()) return;
        // Cleared in code: the boxes' own click handlers do not run.
        for (QCheckBox* box : {m_checkLossLaser[0], m_checkLossLaser[1], m_checkLossLaser[2], m_checkOrlLaser[0],
                               m_checkOrlLaser[1], m_checkOrlLaser[2], m_checkFiberLength, m_checkCD})
            box->setChecked(false);
    });
    // Each group tests its own boxes only. With 1310 and 1550 ticked, unticking 1310 still finds
    // 1550 and selects User Settings; unticking that one too finds none and changes nothing.
    for (QCheckBox* box : m_checkLossLaser)
        connect(box, &QCheckBox::clicked, this, [this] {
            SelectUserSettingsWhenAnyChecked({m_checkLossLaser[0], m_checkLossLaser[1], m_checkLossLaser[2]});
        });
    for (QCheckBox* box : m_checkOrlLaser)
        connect(box, &QCheckBox::clicked, this, [this] {
            SelectUserSettingsWhenAnyChecked({m_checkOrlLaser[0], m_checkOrlLaser[1], m_checkOrlLaser[2]});
        });
    connect(m_checkFiberLength, &QCheckBox::clicked, this, [this] { SelectUserSettingsWhenAnyChecked({m_checkFiberLength}); });
    connect(m_checkCD, &QCheckBox::clicked, this, [this] { SelectUserSettingsWhenAnyChecked({m_checkCD}); });
}

// Stops at the first ticked box, as one is enough. Checking the user option clears the automatic
// one through the radio group and sends no clicked signal, so the handler that empties the boxes
// does not run. With no box ticked the options stay as they are and Automatic is not selected
// again.
void frmSetup::SelectUserSettingsWhenAnyChecked(const QList<QCheckBox*>& boxes) {
    for (QCheckBox* box : boxes)
        if (box->isChecked()) return m_optionSettingsUser->setChecked(true);
}

// Fits the laser boxes to the instrument's list: the first three wavelengths become captions in
// order and boxes beyond the list are hidden. The ticks are left alone, on hidden boxes too.
void frmSetup::UpdateLaserChecks() {
    try {
        if (!LaserWavelengths)
            throw AppError(kErrorNotSupported, QStringLiteral("The instrument gives no laser list"), QStringLiteral("frmSetup"));
        // Fetched before a box is changed, so when the callback throws, captions and visibility
        // stay as they were.
        const std::vector<double> lasers = LaserWavelengths();
        for (std::size_t i = 0; i < 3; ++i) {
            // With two wavelengths, i = 2 hides the third box of both groups; an empty list hides
            // all six. A fourth wavelength is not used.
            if (i >= lasers.size()) {
                m_checkLossLaser[i]->hide();
                m_checkOrlLaser[i]->hide();
                continue;
            }
            // The number alone, in the dialog's locale, replaces the built caption with its nm.
            // toString keeps up to six significant digits, so 1310.0 gets no decimals.
            const QString caption = m_locale.toString(lasers[i]);
            m_checkLossLaser[i]->setText(caption);
            m_checkOrlLaser[i]->setText(caption);
            m_checkLossLaser[i]->show();
            m_checkOrlLaser[i]->show();
        }
    } catch (...) {
        // A missing callback and a failing one end in the same message, and the exception does not
        // travel on into Qt's signal delivery.
        m_shell.Results().ShowMessage(ResultsShell::Icon::Exclamation, QStringLiteral("ILaser"),
                                      ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle);
    }
}

void frmSetup::BuildPowerMeterTab(QWidget* page) {
    auto* detect = Named(new QGroupBox(QStringLiteral("Auto-Detect Wavelength"), page), QStringLiteral("FrameAutoDetect"));
    m_checkAutoDetect = Named(new QCheckBox(QStringLiteral("Autodetect: Active"), detect), QStringLiteral("CheckAutoDetect"));
    (new QVBoxLayout(detect))->addWidget(m_checkAutoDetect);

    auto* wavelengths = Named(new QGroupBox(QStringLiteral("Wavelength"), page), QStringLiteral("FrameWavelength"));
    m_txtNewValueWL = Box(wavelengths, "txtNewValueWL");
    m_lvwWavelength = Named(new QTreeWidget(wavelengths), QStringLiteral("lvwWavelength"));
    m_lvwWavelength->setHeaderLabels({QStringLiteral("W/L Name")});
    m_lvwWavelength->setRootIsDecorated(false);
    m_ssCommand13 = Named(new QToolButton(wavelengths), QStringLiteral("SSCommand13"));
    m_ssCommand13->setText(QStringLiteral("\u2714"));
    m_ssCommand13->setToolTip(QStringLiteral("Add"));
    m_cmdAddWl = Named(new QToolButton(wavelengths), QStringLiteral("cmdAddWl"));
    m_cmdAddWl->setText(QStringLiteral("\u2716"));
    m_cmdAddWl->setToolTip(QStringLiteral("Remove"));
    auto* grid = new QGridLayout(wavelengths);
    grid->addWidget(Named(new QLabel(QStringLiteral("New Value :"), wavelengths), QStringLiteral("LabelNewValue")), 0, 0);
    grid->addWidget(m_txtNewValueWL, 0, 1);
    grid->addWidget(m_ssCommand13, 0, 2);
    grid->addWidget(m_lvwWavelength, 1, 0, 1, 2);
    grid->addWidget(m_cmdAddWl, 1, 2, Qt::AlignTop);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(detect);
    layout->addWidget(wavelengths, 1);

    // The add button follows the new-value box, the remove button the list.
    m_ssCommand13->setEnabled(false);
    m_cmdAddWl->setEnabled(false);
    connect(m_txtNewValueWL, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_ssCommand13->setEnabled(!text.isEmpty()); });
    connect(m_ssCommand13, &QToolButton::clicked, this, [this] {
        // The list owns the new item and appends it. Equal texts give separate rows, and blanks
        // alone are accepted, since the button tests just for an empty box.
        new QTreeWidgetItem(m_lvwWavelength, {m_txtNewValueWL->text()});   // not checked, the box kept
        m_cmdAddWl->setEnabled(true);
    });
    connect(m_cmdAddWl, &QToolButton::clicked, this, [this] {
        const auto selected = m_lvwWavelength->selectedItems();
        // Deleting the item also takes it out of the tree. QTreeWidget selects one row at a time
        // by default, so front is the only selected one.
        if (!selected.isEmpty()) delete selected.front();   // nothing when no entry is selected
        // Counted after the removal: losing the last row gives 0 and switches the button off,
        // while with rows left it stays on even if none is selected.
        m_cmdAddWl->setEnabled(m_lvwWavelength->topLevelItemCount() > 0);
    });
}

void frmSetup::BuildPreferencesTab(QWidget* page) {
    auto* defaults = Named(new QGroupBox(QStringLiteral("Default Settings"), page), QStringLiteral("FrameDefaults"));
    m_command1 = Named(new QPushButton(QStringLiteral("Revert to Factory Settings"), defaults), QStringLiteral("Command1"));
    (new QVBoxLayout(defaults))->addWidget(m_command1, 0, Qt::AlignLeft);

    auto* screen = Named(new QGroupBox(QStringLiteral("Results Window"), page), QStringLiteral("FrameResultsWindow"));
    auto* screenLayout = new QHBoxLayout(screen);
    const char* schemes[] = {"Blue on White", "Green on Black"};
    // Names, colour pairs and m_optionScreen share the index, so a further scheme needs an entry
    // in each and a higher loop bound. The first colour is the text, the second the background: i
    // = 0 shows #0000FF on #FFFFFF.
    const char* colours[][2] = {{"#0000FF", "#FFFFFF"}, {"#00FF00", "#000000"}};
    for (int i = 0; i < 2; ++i) {
        auto* option = Named(new QRadioButton(screen), QStringLiteral("OptionScreen(%1)").arg(i));
        auto* picture = Named(new QLabel(QStringLiteral("8.88"), screen), QStringLiteral("PictureScreen(%1)").arg(i));
        picture->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; font-weight: bold; padding: 2px 6px; }")
                                   .arg(QLatin1String(colours[i][0]), QLatin1String(colours[i][1])));
        auto* label = Named(new QLabel(QString::fromLatin1(schemes[i]), screen), QStringLiteral("LabelScreen(%1)").arg(i));
        screenLayout->addWidget(option);
        screenLayout->addWidget(picture);
        screenLayout->addWidget(label);
        screenLayout->addSpacing(12);
        m_optionScreen[static_cast<std::size_t>(i)] = option;
        // Each change of the selected option flips the panels once; Cancel does not undo it.
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            // Moving between the options toggles both, one off and one on, and the test leaves one
            // call. toggled also fires when code checks an option, so preselecting one would flip
            // the panels as well.
            if (on) m_shell.SwitchResultWindowColors();
        });
    }
    screenLayout->addStretch(1);

    auto* file = Named(new QGroupBox(QStringLiteral("File Auto-Naming"), page), QStringLiteral("FrameFileNaming"));
    auto* fileGrid = new QGridLayout(file);
    // The increments are kept as text, so the leading zeros of 001 stay; the extension is a fixed
    // label.
    m_txtCablePrefix = Box(file, "TxtCablePrefix", "Cable");
    m_txtCableIncrement = Box(file, "TxtCableIncrement", "001");
    fileGrid->addWidget(Named(new QLabel(QStringLiteral("Prefix"), file), QStringLiteral("LabelCablePrefix")), 0, 0);
    fileGrid->addWidget(Named(new QLabel(QStringLiteral("Increment"), file), QStringLiteral("LabelCableIncrement")), 0, 1);
    fileGrid->addWidget(Named(new QLabel(QStringLiteral("Extension"), file), QStringLiteral("LabelCableExtension")), 0, 2);
    fileGrid->addWidget(m_txtCablePrefix, 1, 0);
    fileGrid->addWidget(m_txtCableIncrement, 1, 1);
    fileGrid->addWidget(Named(new QLabel(QStringLiteral(".olts"), file), QStringLiteral("LabelExtension")), 1, 2);

    auto* fiber = Named(new QGroupBox(QStringLiteral("Fiber Auto-Naming"), page), QStringLiteral("FrameFiberNaming"));
    auto* fiberGrid = new QGridLayout(fiber);
    m_txtFiberPrefix = Box(fiber, "TxtFiberPrefix", "Fiber");
    m_txtFiberIncrement = Box(fiber, "TxtFiberIncrement", "001");
    fiberGrid->addWidget(Named(new QLabel(QStringLiteral("Prefix"), fiber), QStringLiteral("LabelFiberPrefix")), 0, 0);
    fiberGrid->addWidget(Named(new QLabel(QStringLiteral("Start at"), fiber), QStringLiteral("LabelFiberStart")), 0, 1);
    fiberGrid->addWidget(m_txtFiberPrefix, 1, 0);
    fiberGrid->addWidget(m_txtFiberIncrement, 1, 1);

    auto* naming = new QHBoxLayout;
    naming->addWidget(file);
    naming->addWidget(fiber);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(defaults);
    layout->addWidget(screen);
    layout->addLayout(naming);
    layout->addStretch(1);
}

// The shared frame makes the two options exclusive; neither is selected here, so the pair can
// start with both off.
void frmSetup::BuildCompatibilityTab(QWidget* page) {
    auto* frame = Named(new QGroupBox(QStringLiteral("Bisweep"), page), QStringLiteral("FrameCompatibility"));
    m_optionCompatibilityAuto =
        Named(new QRadioButton(QStringLiteral("Automatic Detection"), frame), QStringLiteral("OptionCompatibilityAuto"));
    m_optionCompatibilityOnly =
        Named(new QRadioButton(QStringLiteral("Only HLT-640 and QMB-7740"), frame), QStringLiteral("OptionCompatibilityOnly"));
    auto* options = new QVBoxLayout(frame);
    options->addWidget(m_optionCompatibilityAuto);
    options->addWidget(m_optionCompatibilityOnly);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(frame);
    layout->addStretch(1);
}

}  // namespace lossdesk
