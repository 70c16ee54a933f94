// The threshold editor: construction, the public members and the sets half (see the header).

#include "setup/ucThresholdManager.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/CAppThreshold.h"
#include "data/CThreshold.h"
#include "CError.h"
#include "ModGlobal.h"
#include "setup/CTextboxNumber.h"
#include "setup/FrmThresholdName.h"
#include "setup/FormHelpers.h"
#include "setup/SetupShell.h"
#include "ui/separator_frame.h"
#include "ui/up_down_list.h"
#include "unitconverter/metrand.h"

namespace lossdesk {

// Adds, renames, deletes and marks as current the threshold sets of a private copy, which Setup
// takes from the shell and Free drops. Each row of the sets list carries its set's key, and
// commands go from the selected row through that key to the set. This text colour marks the
// current set's row, and the Current button is set from it when a row is chosen. Signal blockers
// on the lists and m_bSettingCurrent around the button keep changes made by code from passing for
// the user's. Setup must come before the commands, which work on the copy.
const QColor ucThresholdManager::kCurrentRowColour = QColor(0, 0, 255);   // &HFF0000

namespace {

const QString kFileDefaultKey = QString::fromUtf16(CThreshold::kFileDefaultKey);

// The key of a row of the sets list.
constexpr int kKeyRole = Qt::UserRole;

// A transparent picture 1 pixel wide and 18 high: the icon of every row, so rows are 18 high.
QIcon Spacer() {
    QPixmap picture(1, 18);
    picture.fill(Qt::transparent);
    return QIcon(picture);
}

// Rows keep their own text colour when selected, on a light highlight, so the current set's
// row reads blue whether it is selected or not.
class KeepRowColour : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call fills the option and colours unselected rows; selected ones are drawn with
    // HighlightedText, so the row's colour is copied there afterwards. A row without a foreground
    // keeps the list's own highlight text colour.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (foreground.canConvert<QBrush>())
            option->palette.setBrush(QPalette::HighlightedText, foreground.value<QBrush>());
    }
};

QTreeWidget* NewList(QWidget* parent, const QString& name, const QStringList& headers) {
    auto* list = new QTreeWidget(parent);
    // The list does not own a delegate set on it; the parent passed here makes it go with the
    // list.
    list->setItemDelegate(new KeepRowColour(list));
    QPalette palette = list->palette();
    palette.setColor(QPalette::Highlight, QColor(0xCC, 0xE4, 0xF7));
    palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
    list->setPalette(palette);
    list->setObjectName(name);
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    // As high as the spacer picture: a smaller icon size would scale it down and the rows would no
    // longer be kept at 18.
    list->setIconSize(QSize(1, 18));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

}  // namespace

ucThresholdManager::ucThresholdManager(SetupShell& shell, QLocale locale, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_locale(std::move(locale)) {
    setObjectName(QStringLiteral("ThresholdManager"));
    // Keeps the locale's other options and drops the group separator, so 1310 is not written as
    // 1,310 where the locale groups digits.
    m_locale.setNumberOptions(m_locale.numberOptions() | QLocale::OmitGroupSeparator);

    // The sets half.
    m_frameThresholds = Named(new QGroupBox(QStringLiteral("Thresholds"), this), "FrameThresholds");
    m_listSets = NewList(m_frameThresholds, QStringLiteral("ListViewCollThreshold"), {QStringLiteral("Threshold Name")});
    m_optSetCurrent = Named(new QPushButton(QStringLiteral("Current"), m_frameThresholds), "optSetCurrent");
    // Checkable, so that it holds a state: down makes the selected set current, up leaves no set
    // current.
    m_optSetCurrent->setCheckable(true);
    m_cmdNew = Named(new QPushButton(QStringLiteral("New"), m_frameThresholds), "cmdNew");
    m_cmdRename = Named(new QPushButton(QStringLiteral("Rename"), m_frameThresholds), "cmdRename");
    m_cmdDeleteThreshold = Named(new QPushButton(QStringLiteral("Delete"), m_frameThresholds), "cmdDeleteThreshold");
    auto* setButtons = new QHBoxLayout;
    for (QPushButton* b : {m_cmdNew, m_cmdRename, m_cmdDeleteThreshold}) setButtons->addWidget(b);
    setButtons->addStretch(1);
    setButtons->addWidget(m_optSetCurrent);
    auto* setsLayout = new QVBoxLayout(m_frameThresholds);
    setsLayout->addWidget(m_listSets, 1);
    setsLayout->addLayout(setButtons);

    // The values half.
    m_xSeparator2 = Named(new ui::SeparatorFrame(QStringLiteral("Edit Thresholds"), this), "XSeparator2");
    m_listValues = NewList(this, QStringLiteral("ListViewValues"),
                           {QStringLiteral("Wavelength"), QStringLiteral("Loss"), QStringLiteral("ORL"), QStringLiteral("Power")});
    m_lblWavelength = Named(new QLabel(QStringLiteral("Wavelength:"), this), "lblWavelength");
    m_txtWavelength = Named(new QLineEdit(this), "txtWavelength");
    m_lblWavelengthNM = Named(new QLabel(QStringLiteral("nm"), this), "lblWavelengthNM");
    m_lblLoss = Named(new QLabel(QStringLiteral("Loss:"), this), "lblLoss");
    m_textLoss = Named(new QLineEdit(this), "TextLoss");
    m_label227 = Named(new QLabel(QStringLiteral("dB"), this), "Label227");
    m_lblORL = Named(new QLabel(QStringLiteral("ORL:"), this), "lblORL");
    m_textOrl = Named(new QLineEdit(this), "TextOrl");
    m_label40 = Named(new QLabel(QStringLiteral("dB"), this), "Label40");
    m_lblPower = Named(new QLabel(QStringLiteral("Power:"), this), "lblPower");
    m_textPower = Named(new QLineEdit(this), "TextPower");
    m_label2 = Named(new QLabel(QStringLiteral("dBm"), this), "Label2");
    m_upDownListUnit = Named(new ui::UpDownList(this), "UpDownListUnit");
    m_udlPowerUnit = Named(new ui::UpDownList(this), "udlPowerUnit");
    m_frame1 = Named(new QGroupBox(QStringLiteral("Loss Unit"), this), "Frame1");
    m_optParDistanceUnit = Named(new QRadioButton(QStringLiteral("dB/km"), m_frame1), "optParDistanceUnit");
    m_optGlobal = Named(new QRadioButton(QStringLiteral("dB"), m_frame1), "optGlobal");
    auto* lossUnit = new QHBoxLayout(m_frame1);
    lossUnit->addWidget(m_optGlobal);
    lossUnit->addWidget(m_optParDistanceUnit);
    lossUnit->addStretch(1);

    // Picture buttons: a sign each, their meaning in the tool tip.
    auto pictureButton = [this](const char* name, const QString& sign, const QString& tip) {
        auto* b = Named(new QToolButton(this), name);
        b->setText(sign);
        b->setToolTip(tip);
        b->setMinimumSize(28, 24);
        return b;
    };
    m_cmdAddNew = pictureButton("cmdAddNew", QStringLiteral("+"), QStringLiteral("Add"));
    m_cmdModifyValues = pictureButton("cmdModifyValues", QStringLiteral("\u2714"), QStringLiteral("Apply"));
    m_cmdDeleteLine = pictureButton("cmdDeleteLine", QStringLiteral("\u2212"), QStringLiteral("Delete"));
    m_cmdEscValues = pictureButton("cmdEscValues", QStringLiteral("\u21B6"), QStringLiteral("Cancel"));

    auto* boxes = new QGridLayout;
    boxes->addWidget(m_lblWavelength, 0, 0);
    boxes->addWidget(m_txtWavelength, 0, 1);
    boxes->addWidget(m_lblWavelengthNM, 0, 2);
    boxes->addWidget(m_lblLoss, 1, 0);
    boxes->addWidget(m_textLoss, 1, 1);
    boxes->addWidget(m_label227, 1, 2);
    boxes->addWidget(m_lblORL, 2, 0);
    boxes->addWidget(m_textOrl, 2, 1);
    boxes->addWidget(m_label40, 2, 2);
    boxes->addWidget(m_lblPower, 2, 3);
    boxes->addWidget(m_textPower, 2, 4);
    auto* powerUnits = new QHBoxLayout;
    powerUnits->addWidget(m_label2);
    powerUnits->addWidget(m_udlPowerUnit);   // over Label2: one of the two shows
    powerUnits->addWidget(m_upDownListUnit);
    boxes->addLayout(powerUnits, 2, 5);
    // Spans rows 0 and 1 over columns 3 to 5, which puts the loss unit above the power boxes in
    // row 2.
    boxes->addWidget(m_frame1, 0, 3, 2, 3);
    auto* valueButtons = new QHBoxLayout;
    for (QToolButton* b : {m_cmdAddNew, m_cmdModifyValues, m_cmdDeleteLine, m_cmdEscValues}) valueButtons->addWidget(b);
    valueButtons->addStretch(1);

    auto* values = new QVBoxLayout;
    values->addWidget(m_xSeparator2);
    values->addWidget(m_listValues, 1);
    values->addLayout(boxes);
    values->addLayout(valueButtons);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_frameThresholds, 2);
    layout->addLayout(values, 3);

    // The user's choice of a row, by mouse or keys; the editor's own selections block the signal.
    connect(m_listSets, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto rows = m_listSets->selectedItems();
        if (rows.isEmpty()) return UpdateThresholdButtons();
        ListViewCollThreshold_ItemClick(rows.front());
        m_listSets->viewport()->update();
    });
    connect(m_cmdNew, &QPushButton::clicked, this, [this] { cmdNew_Click(); });
    connect(m_cmdRename, &QPushButton::clicked, this, [this] { cmdRename_Click(); });
    connect(m_cmdDeleteThreshold, &QPushButton::clicked, this, [this] { cmdDeleteThreshold_Click(); });
    // toggled reports changes by code as well as clicks, so SetCurrentOption raises a flag that
    // the handler tests.
    connect(m_optSetCurrent, &QPushButton::toggled, this, [this](bool on) { optSetCurrent_Toggled(on); });

    BuildValueControls();
}

ucThresholdManager::~ucThresholdManager() = default;

// Collects named descendants at every depth. Names starting with qt_ belong to Qt's own inner
// widgets, such as a scroll area's viewport, and are left out. The editor keeps ownership of the
// returned objects.
QList<QObject*> ucThresholdManager::XControls() const {
    QList<QObject*> controls;
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))) controls.push_back(w);
    return controls;
}

// Starts an editing session: a fresh copy replaces the previous one with its unsaved edits, then
// the list is filled and the current row coloured. The order matters, as filling clears the rows
// and their colours with them.
void ucThresholdManager::Setup() {
    m_bCurrentChanged = false;
    m_oNewThresholds = std::make_unique<CAppThreshold>();
    m_oNewThresholds->CopyFrom(m_shell.Results().Thresholds(), true);
    FillThresholdCollection(m_oNewThresholds->Current());
    if (CThreshold* current = m_oNewThresholds->Current()) {
        MarkCurrentInList(current->Key(), true);
        // The current set can be without a row: a file default set is not listed while the
        // document has no file. Nothing is selected then and the button stays up.
        SetCurrentOption(IsThresholdSelected());
    } else {
        MarkCurrentInList(QString(), false);
    }
    m_bCurrentChanged = false;
}

void ucThresholdManager::Free() {
    m_oNewThresholds.reset();
}

// A file default set is shown in angle brackets, with a translated text when its name is blank;
// the brackets belong to the row and not to the name.
QString ucThresholdManager::RowText(const CThreshold& set) const {
    if (!set.IsFileDefault()) return set.Name();
    if (set.Name().trimmed().isEmpty()) return ModGlobal::TranslateText(QStringLiteral("<Result Default>"));
    return QLatin1Char('<') + set.Name() + QLatin1Char('>');
}

void ucThresholdManager::FillThresholdCollection(const CThreshold* selected) {
    // Clearing and selecting would otherwise run the row handler on a half-filled list. The values
    // are therefore shown by hand at the end.
    const QSignalBlocker quiet(m_listSets);
    m_listSets->clear();
    SetCurrentOption(false);
    if (m_oNewThresholds) {
        const bool documentHasFile = !m_shell.Results().WorkFile().isEmpty();
        // Items are numbered from 1 to count. The selected set is found by address, so the caller
        // must pass a set of this same copy; null selects no row.
        for (int i = 1; i <= m_oNewThresholds->count(); ++i) {
            CThreshold& set = m_oNewThresholds->Item(i);
            if (set.IsFileDefault() && !documentHasFile) continue;
            auto* row = new QTreeWidgetItem(m_listSets, {RowText(set)});
            row->setData(0, kKeyRole, set.Key());
            row->setIcon(0, Spacer());
            if (&set == selected) {
                row->setSelected(true);
                m_listSets->setCurrentItem(row);
                if (set.IsFileDefault()) SetCurrentOption(true);
            }
        }
    }
    if (IsThresholdSelected()) ShowThresholdValues(SelectedThreshold());
    UpdateThresholdButtons();
}

bool ucThresholdManager::IsThresholdSelected() const {
    return !m_listSets->selectedItems().isEmpty();
}

// Null when no row is selected or the copy is gone. Otherwise the key leads to the set inside the
// copy, so changes through the pointer are edits of the copy.
CThreshold* ucThresholdManager::SelectedThreshold() const {
    if (!IsThresholdSelected() || !m_oNewThresholds) return nullptr;
    return &m_oNewThresholds->Item(m_listSets->selectedItems().front()->data(0, kKeyRole).toString());
}

// Notes that the copy differs from what was loaded, and separately that the current set is
// affected. A null set raises just the first flag.
void ucThresholdManager::MarkThresholdModified(CThreshold* set) {
    m_oNewThresholds->HasChanged = true;
    if (set && set == m_oNewThresholds->Current()) m_bCurrentChanged = true;
}

// Colours the row of the key as current and resets the others; with flag false no row is current
// and the key does not matter. While the option is being set by code and a row is selected, it
// does nothing.
void ucThresholdManager::MarkCurrentInList(const QString& key, bool flag) {
    if (m_bSettingCurrent && IsThresholdSelected()) return;
    // Restored at the end instead of cleared, so a call made while the flag was up leaves it up.
    const bool wasSetting = m_bSettingCurrent;
    m_bSettingCurrent = true;
    const QColor other = palette().color(QPalette::WindowText);
    for (int i = 0; i < m_listSets->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_listSets->topLevelItem(i);
        const bool current = flag && row->data(0, kKeyRole).toString() == key;
        row->setForeground(0, current ? kCurrentRowColour : other);
    }
    m_bSettingCurrent = wasSetting;
}

// The text colour is the list's only record of the current row, so another use of this colour on a
// row would make it count as current.
bool ucThresholdManager::IsCurrentRow(const QTreeWidgetItem* row) const {
    return row->foreground(0).color() == kCurrentRowColour;
}

// setChecked sends toggled before it returns, so the flag must be up around the call; otherwise
// optSetCurrent_Toggled would change the current set.
void ucThresholdManager::SetCurrentOption(bool value) {
    m_bSettingCurrent = true;
    m_optSetCurrent->setChecked(value);
    m_bSettingCurrent = false;
}

void ucThresholdManager::UpdateThresholdButtons() {
    const bool sel = IsThresholdSelected();
    // The element type is spelled out because the list mixes button and frame pointers, from which
    // no common type is deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{m_cmdRename, m_optSetCurrent, m_frame1, m_optGlobal, m_optParDistanceUnit})
        w->setEnabled(sel);
    bool deletable = false;
    // A lookup that throws leaves Delete disabled; the remaining buttons are still updated.
    try {
        deletable = sel && !SelectedThreshold()->IsFileDefault();
    } catch (...) {
    }
    m_cmdDeleteThreshold->setEnabled(deletable);
    UpdateValueButtons();
}

// Selects silently, so the caller has to show the values and set the Current button itself. A null
// row just clears the selection.
void ucThresholdManager::SelectSetRow(QTreeWidgetItem* row) {
    const QSignalBlocker quiet(m_listSets);
    m_listSets->clearSelection();
    if (!row) return;
    row->setSelected(true);
    m_listSets->setCurrentItem(row);
    m_listSets->scrollToItem(row);
}

void ucThresholdManager::ListViewCollThreshold_ItemClick(QTreeWidgetItem* row) {
    try {
        m_bAddingValue = false;
        CThreshold* set = &m_oNewThresholds->Item(row->data(0, kKeyRole).toString());
        ShowThresholdValues(set);
        SelectFirstValueLine(set);
        // The row's colour tells whether this set is current, so the button follows the choice
        // without making a change to the copy.
        SetCurrentOption(IsCurrentRow(row));
        UpdateThresholdButtons();
    } catch (...) {
    }
}

void ucThresholdManager::cmdNew_Click() {
    try {
        FrmThresholdName dialog(m_shell, window());
        dialog.Setup(FrmThresholdName::kModeNew, QString(), m_oNewThresholds.get());
        dialog.exec();
        if (dialog.Canceled) return;
        CThreshold& set = m_oNewThresholds->Add(QString(), dialog.ThresholdName, QString(), true);
        auto* row = new QTreeWidgetItem(m_listSets, {set.Name()});
        row->setData(0, kKeyRole, set.Key());
        row->setIcon(0, Spacer());
        row->setForeground(0, palette().color(QPalette::WindowText));
        SelectSetRow(row);
        m_listSets->viewport()->update();
        MarkThresholdModified(&set);
        ShowThresholdValues(&set);
        SelectFirstValueLine(&set);
        SetCurrentOption(false);   // a new set is never current
    } catch (...) {
        CError failure;
        failure.Routine = QStringLiteral("ucThresholdManager::cmdNew_Click");
        m_shell.Results().ShowErrMessage(failure);
    }
}

void ucThresholdManager::cmdRename_Click() {
    try {
        CThreshold* set = SelectedThreshold();
        if (!set) return;
        const QString old = set->Name();
        FrmThresholdName dialog(m_shell, window());
        dialog.Setup(FrmThresholdName::kModeRename, old, m_oNewThresholds.get());
        dialog.exec();
        if (dialog.Canceled || dialog.ThresholdName == old) return;   // letter case alone is a rename
        set->SetName(dialog.ThresholdName);
        // Set directly and not through MarkThresholdModified, so renaming the current set leaves
        // m_bCurrentChanged as it was.
        m_oNewThresholds->HasChanged = true;
        m_listSets->selectedItems().front()->setText(
            0, set->IsFileDefault() ? QLatin1Char('<') + dialog.ThresholdName + QLatin1Char('>') : dialog.ThresholdName);
    } catch (...) {
        CError failure;
        failure.Routine = QStringLiteral("ucThresholdManager::cmdRename_Click");
        m_shell.Results().ShowErrMessage(failure);
    }
}

void ucThresholdManager::cmdDeleteThreshold_Click() {
    try {
        CThreshold* set = SelectedThreshold();
        if (!set || set->IsFileDefault()) return;
        QTreeWidgetItem* row = m_listSets->selectedItems().front();
        const int n = m_listSets->indexOfTopLevelItem(row) + 1;
        set->State = CThreshold::StateToDelete;   // stays in the copy: saving it deletes its file
        MarkThresholdModified(set);
        {
            // Removing the selected row changes the selection, which would run the row handler in
            // the middle of the command. The row pointer is invalid from the delete on.
            const QSignalBlocker quietSets(m_listSets), quietValues(m_listValues);
            delete row;
            m_listValues->clear();
        }
        const int remaining = m_listSets->topLevelItemCount();
        // n counts from 1. Deleting row 2 of 3 leaves 2, so the former third row, now at index 1,
        // is taken; deleting row 3 of 3 takes the new last row, index 1; deleting the only row
        // gives null.
        QTreeWidgetItem* neighbour = remaining >= n ? m_listSets->topLevelItem(n - 1)
                                   : remaining > 0  ? m_listSets->topLevelItem(remaining - 1)
                                                    : nullptr;
        SelectSetRow(neighbour);
        if (neighbour) {
            ShowThresholdValues(SelectedThreshold());
            SetCurrentOption(IsCurrentRow(neighbour));
        } else {
            SetCurrentOption(false);
        }
        UpdateThresholdButtons();
    } catch (...) {
        // A failing step ends the command; what was done stays done.
    }
}

void ucThresholdManager::optSetCurrent_Toggled(bool on) {
    if (m_bSettingCurrent || !IsThresholdSelected() || !m_oNewThresholds) return;
    try {
        CThreshold* set = SelectedThreshold();
        // Releasing the button passes null, so no set is current, and the recolouring then resets
        // every row.
        m_oNewThresholds->SetCurrentNoAction(on ? set : nullptr);
        MarkCurrentInList(set->Key(), on);
        m_bCurrentChanged = true;   // also when the same set is toggled off and on again
    } catch (...) {
    }
}

}  // namespace lossdesk
