// The results view's information fields: the cable and job pages written straight into the
// document, the custom-field titles, the fibre strip with its rename check, comment, length and
// date.
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTimer>

#include <optional>
#include <utility>

#include "CAppConfig.h"
#include "CError.h"
#include "ModGlobal.h"
#include "ModuleAutoDigit.h"
#include "data/CAppResults.h"
#include "data/ComText.h"
#include "data/ResultsShell.h"
#include "tallyworks/tallyworks.h"
#include "ui/ole_color.h"
#include "ui/one_line.h"
#include "ui/tab_strip.h"
#include "unitconverter/metrand.h"
#include "views/ucOLTSResultsFields.h"

namespace {

using lossdesk::Check;
using lossdesk::ToBstr;
using lossdesk::ToQString;

// One row ties a box's object name, its label and its caption to the getter and setter of the
// document field it edits, as member pointers of the COM interface Info. BuildInfoPage turns each
// row into an InfoBox. A new field needs a row here and its box name in the layout list below;
// without the second the box is created but gets no place in the page's grid.
template <class Info>
struct Field {
    const char* box;
    const char* label;
    const char* caption;
    HRESULT (Info::*get)(BSTR*);
    HRESULT (Info::*put)(BSTR);
};

// In the order FillCableInfo fills them.
const Field<ICableInformation> kCableFields[] = {
    {"TextCableID", "Label14", "Cable ID:", &ICableInformation::get_CableId, &ICableInformation::put_CableId},
    {"TextCableMfg", "Label11", "Cable Mfr.:", &ICableInformation::get_CableMfg, &ICableInformation::put_CableMfg},
    {"TextCustom1", "lblCableCustom1", "Cable Custom 1", &ICableInformation::get_CustomField1, &ICableInformation::put_CustomField1},
    {"TextCustom2", "lblCableCustom2", "Cable Custom 2", &ICableInformation::get_CustomField2, &ICableInformation::put_CustomField2},
    {"TextLocationA", "Label16", "Location A:", &ICableInformation::get_LocationA, &ICableInformation::put_LocationA},
    {"TextLocationB", "Label15", "Location B:", &ICableInformation::get_LocationB, &ICableInformation::put_LocationB},
    {"TextCableComment", "Label31", "Cable Comment:", &ICableInformation::get_Comment, &ICableInformation::put_Comment},
    {"TextCableType", "Label2", "Cable Type:", &ICableInformation::get_CableType, &ICableInformation::put_CableType},
};

// In the order FillJobInfo fills them.
const Field<IJobInformation> kJobFields[] = {
    {"TextJobID", "Label27", "Job ID:", &IJobInformation::get_JobId, &IJobInformation::put_JobId},
    {"TextOperatorA", "Label29", "Operator A:", &IJobInformation::get_OperatorA, &IJobInformation::put_OperatorA},
    {"TextOperatorB", "Label24", "Operator B:", &IJobInformation::get_OperatorB, &IJobInformation::put_OperatorB},
    {"TextCustom3", "lblJobCustom1", "Job Custom 1", &IJobInformation::get_CustomField3, &IJobInformation::put_CustomField3},
    {"TextCustom4", "lblJobCustom2", "Job Custom 2", &IJobInformation::get_CustomField4, &IJobInformation::put_CustomField4},
    {"TextSerialNumberA", "Label22", "Serial Number A:", &IJobInformation::get_SerialNumberA, &IJobInformation::put_SerialNumberA},
    {"TextUnitA", "Label30", "Unit A:", &IJobInformation::get_UnitA, &IJobInformation::put_UnitA},
    {"TextUnitB", "Label23", "Unit B:", &IJobInformation::get_UnitB, &IJobInformation::put_UnitB},
    {"TextReason", "Label32", "Reason:", &IJobInformation::get_Reason, &IJobInformation::put_Reason},
    {"TextContractor", "Label26", "Contractor:", &IJobInformation::get_Contractor, &IJobInformation::put_Contractor},
    {"TextCustomer", "Label28", "Customer:", &IJobInformation::get_Customer, &IJobInformation::put_Customer},
    {"TextSerialNumberB", "Label19", "Serial Number B:", &IJobInformation::get_SerialNumberB, &IJobInformation::put_SerialNumberB},
};

// The order the boxes stand on their pages.
const char* const kCableLayout[] = {"TextCableID", "TextCableMfg", "TextCableType", "TextLocationA",
                                    "TextLocationB", "TextCableComment", "TextCustom1", "TextCustom2"};
// Each name must belong to a box already made on the page when the layout loop runs, as the box it
// finds goes into the grid untested. TextTestDate is the one name without a row in kJobFields;
// BuildInfoPage makes it separately.
const char* const kJobLayout[] = {"TextJobID", "TextTestDate", "TextContractor", "TextCustomer", "TextOperatorA",
                                  "TextOperatorB", "TextUnitA", "TextUnitB", "TextSerialNumberA",
                                  "TextSerialNumberB", "TextReason", "TextCustom3", "TextCustom4"};

constexpr int Px(int twips) { return ui::TwipsToPixels(twips); }

// Only the Base role changes, the one a line edit paints its field with; the text colour and the
// other roles stay as they were.
void SetBackground(QLineEdit* box, ui::OleColor color) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, ui::ToQColor(color));
    box->setPalette(palette);
}

// An OLE date as the system's general date form: the date, and the time when there is one.
QString GeneralDate(DATE date, bool* ok = nullptr) {
    SYSTEMTIME st{};
    // A value that cannot be converted gives an empty text and, when asked for, ok = false. A
    // caller that passes no ok sees only the empty text.
    if (!VariantTimeToSystemTime(date, &st)) {
        if (ok) *ok = false;
        return {};
    }
    const QDate day(st.wYear, st.wMonth, st.wDay);
    const QTime time(st.wHour, st.wMinute, st.wSecond);
    if (ok) *ok = day.isValid() && time.isValid();
    const QString dayText = QLocale().toString(day, QLocale::ShortFormat);
    // A zero fraction of the day counts as "no time": 45000.0 gives the date alone, 45000.5 the
    // same date followed by " 12:00:00". A test stamped exactly at midnight is therefore shown
    // without its time.
    if (time == QTime(0, 0)) return dayText;
    // The date follows the default locale's short form, while the time is always written with 24
    // hours.
    return dayText + QLatin1Char(' ') + QLocale().toString(time, QStringLiteral("HH:mm:ss"));
}

}  // namespace

// Makes the boxes in the order of the field table, which is also the order in which they are
// filled, and afterwards places them in the order of the layout list. Both pages append to the one
// list m_infoBoxes; cablePage tells their entries apart.
void ucOLTSResults::BuildInfoPage(QWidget* page, bool cable) {
    auto* layout = new QGridLayout(page);
    layout->setColumnStretch(1, 1);
    int row = 0;
    // Advances the shared row counter, whose final value is the first free row; the stretch at the
    // end relies on it.
    auto addRow = [&](QLabel* label, QWidget* field) {
        layout->addWidget(label, row, 0);
        layout->addWidget(field, row, 1);
        ++row;
    };
    auto makeBox = [&](const char* boxName, const char* labelName, const char* caption) {
        auto* label = new QLabel(QString::fromUtf8(caption), page);
        label->setObjectName(QString::fromLatin1(labelName));
        auto* box = new QLineEdit(page);
        box->setObjectName(QString::fromLatin1(boxName));
        ui::MakeOneLine(box);
        box->installEventFilter(this);
        // textEdited comes from the user's edits and not from setText, so filling a box in code
        // does not come back here as an edit.
        connect(box, &QLineEdit::textEdited, this, [this, box] { BoxEdited(box); });
        return std::pair{label, box};
    };
    if (cable) {
        for (const auto& f : kCableFields) {
            auto [label, box] = makeBox(f.box, f.label, f.caption);
            InfoBox info;
            info.box = box;
            info.label = label;
            info.cablePage = true;
            // The cable identifier is marked because WriteBack has to refresh the next-fibre
            // information after it changes, which no other field calls for.
            info.isCableId = QLatin1String(f.box) == QLatin1String("TextCableID");
            // The closure asks the document for its cable information at each call and keeps no
            // interface pointer, so the box follows the document if that object is replaced. The
            // member pointer is copied into the closure, which outlives the loop.
            info.read = [this, get = f.get] {
                com::Bstr text;
                Check((m_document.CableInfo().Get()->*get)(&text));
                return ToQString(text);
            };
            info.write = [this, put = f.put](const QString& text) { Check((m_document.CableInfo().Get()->*put)(ToBstr(text).Get())); };
            m_infoBoxes.push_back(info);
        }
    } else {
        for (const auto& f : kJobFields) {
            auto [label, box] = makeBox(f.box, f.label, f.caption);
            InfoBox info;
            info.box = box;
            info.label = label;
            info.cablePage = false;
            info.read = [this, get = f.get] {
                com::Bstr text;
                Check((m_document.JobInfo().Get()->*get)(&text));
                return ToQString(text);
            };
            info.write = [this, put = f.put](const QString& text) { Check((m_document.JobInfo().Get()->*put)(ToBstr(text).Get())); };
            m_infoBoxes.push_back(info);
        }
        // The test date gets no InfoBox: there is nothing to write back, FillJobInfo sets its text
        // directly, and eventFilter, finding no label for it, opens no on-screen keyboard.
        auto [label, box] = makeBox("TextTestDate", "Label25", "Test Date:");
        box->setReadOnly(true);
    }
    for (const char* name : cable ? std::vector<const char*>(std::begin(kCableLayout), std::end(kCableLayout))
                                  : std::vector<const char*>(std::begin(kJobLayout), std::end(kJobLayout))) {
        QLineEdit* box = page->findChild<QLineEdit*>(QString::fromLatin1(name));
        QLabel* label = nullptr;
        for (const InfoBox& info : m_infoBoxes)
            if (info.box == box) label = info.label;
        // A box without an InfoBox is the test date, so its label is looked up by name instead.
        if (!label) label = page->findChild<QLabel*>(QStringLiteral("Label25"));
        addRow(label, box);
    }
    if (cable) {
        auto* label = new QLabel(QStringLiteral("Thresholds:"), page);
        label->setObjectName(QStringLiteral("lblThreshold"));
        // The threshold list exists only once the cable page has been built. ThresholdCount,
        // FillThreshold and ThresholdSelect use the pointer without a test, so the page must be
        // built before any of them is called.
        m_comboThreshold = new QComboBox(page);
        m_comboThreshold->setObjectName(QStringLiteral("ComboThreshold"));
        // The user's choice only; choices made in code call the handler themselves.
        connect(m_comboThreshold, &QComboBox::activated, this, [this] { ThresholdChosen(false); });
        addRow(label, m_comboThreshold);
    }
    // The empty row below the last one takes the spare height, which keeps the fields together at
    // the top of the page.
    layout->setRowStretch(row, 1);
}

// Builds the strip as a child of the tab control, outside any layout of it, so m_tabs must exist
// first. The boxes are found by object name afterwards, which makes these names part of the
// contract with the other methods.
void ucOLTSResults::BuildFiberStrip() {
    m_fiberStrip = new QFrame(m_tabs);
    m_fiberStrip->setObjectName(QStringLiteral("FrameFiberInfo"));
    m_fiberStrip->setFrameShape(QFrame::StyledPanel);
    m_fiberStrip->setAutoFillBackground(true);
    m_fiberStrip->setGeometry(Px(30), Px(4560), Px(8325), Px(1245));
    auto* layout = new QGridLayout(m_fiberStrip);
    layout->setContentsMargins(6, 4, 6, 4);
    auto label = [&](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), m_fiberStrip);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto box = [&](const char* name) {
        auto* b = new QLineEdit(m_fiberStrip);
        b->setObjectName(QString::fromLatin1(name));
        ui::MakeOneLine(b);
        // The filter is what gives the strip its Esc, Tab and focus-out handling and its on-screen
        // keyboard; textEdited alone would report only changes of the text.
        b->installEventFilter(this);
        connect(b, &QLineEdit::textEdited, this, [this, b] { BoxEdited(b); });
        return b;
    };
    layout->addWidget(label("LabelFiberID", "Fiber ID:"), 0, 0);
    layout->addWidget(box("TextFiberID"), 0, 1);
    layout->addWidget(label("LabelFiberLength", "Length:"), 0, 2);
    layout->addWidget(box("TextFiberLength"), 0, 3);
    layout->addWidget(label("lblFiberLengthMeasure", ""), 0, 4);
    layout->addWidget(label("lblFiberDate", ""), 0, 5);
    layout->addWidget(label("LabelFiberComment", "Comment:"), 1, 0);
    layout->addWidget(box("TextFiberComment"), 1, 1, 1, 5);
    m_deleteFiber = new QPushButton(QStringLiteral("Delete"), m_fiberStrip);
    m_deleteFiber->setObjectName(QStringLiteral("cmdBtnDeleteFiber"));
    layout->addWidget(m_deleteFiber, 0, 6, 2, 1);
    // Of the spare width, two parts go to the column of the identifier and one to the date's. The
    // comment spans columns 1 to 5 and so gains from both.
    layout->setColumnStretch(1, 2);
    layout->setColumnStretch(5, 1);
    // The identifier box gets its room first: wide enough for an identifier of eleven
    // characters ("Fiber000001") also at the window's smallest size, where the length box,
    // which shows a short number, gives way.
    QLineEdit* id = Box(QStringLiteral("TextFiberID"));
    constexpr int kFrameAndMargins = 12;   // both sides of the box's text
    id->setMinimumWidth(id->fontMetrics().horizontalAdvance(QStringLiteral("Fiber000001")) + kFrameAndMargins);
    Box(QStringLiteral("TextFiberLength"))->setReadOnly(true);
    // Enter takes the identifier as leaving the box does; the focus stays when it is refused.
    connect(id, &QLineEdit::returnPressed, this, [this] { CommitEdits(); });
    connect(m_deleteFiber, &QPushButton::clicked, this, &ucOLTSResults::DeleteFiberClicked);
    // Starts in the "no fibre" state: boxes empty and disabled, index -1. This must stay after the
    // creation of all the strip's controls, since the method looks them up by name and uses them
    // without a null test.
    UpdateFiberInfoState(-1);
}

// Searches all descendants of the view, so an object name may be used for one line edit only. An
// unknown name gives null, and the callers here don't test for it.
QLineEdit* ucOLTSResults::Box(const QString& name) const {
    return findChild<QLineEdit*>(name);
}

QLabel* ucOLTSResults::Label(const QString& name) const {
    return findChild<QLabel*>(name);
}

// Sends an edit to where it belongs: an information field and the comment go into the document at
// each change, but the identifier does not. Typing "Fiber12" passes through "Fiber1", which may be
// another test's identifier, so a rename per keystroke would collide on the way.
void ucOLTSResults::BoxEdited(QLineEdit* box) {
    for (const InfoBox& info : m_infoBoxes)
        if (info.box == box) return WriteBack(info);
    if (box->objectName() == QLatin1String("TextFiberComment")) {
        StoreComment();
    } else if (box->objectName() == QLatin1String("TextFiberID")) {
        // A rename waits for its check (Enter, leaving the box, a command); the document counts
        // as changed from the first keystroke.
        if (!m_fiberIdTyped) {
            // The mark is saved at the first change only. In an unmodified document the first
            // letter saves false and sets the mark to true; saving again at the second letter
            // would store true, and Esc could no longer bring back the unmodified state.
            m_modifiedBeforeFiberId = m_shell.WorkFileModified();
            m_fiberIdTyped = true;
        }
        m_shell.SetWorkFileModified(true);
    }
}

bool ucOLTSResults::FiberIdPending() const {
    const QLineEdit* box = Box(QStringLiteral("TextFiberID"));
    // A disabled box means that no fibre is shown. Its text has been cleared while
    // m_currentFiberId keeps the last identifier, so without the first test the empty box would
    // count as a rename.
    return box->isEnabled() && box->text() != m_currentFiberId;
}

void ucOLTSResults::RestoreFiberId() {
    Box(QStringLiteral("TextFiberID"))->setText(m_currentFiberId);
    // The exchange lets the saved mark be used once. With nothing typed, Esc leaves the document's
    // mark alone, so changes made elsewhere stay marked.
    if (std::exchange(m_fiberIdTyped, false)) m_shell.SetWorkFileModified(m_modifiedBeforeFiberId);
}

void ucOLTSResults::WriteBack(const InfoBox& info) {
    try {
        info.write(info.box->text());
    } catch (...) {
    }
    m_shell.SetWorkFileModified(true);
    // The refresh comes after the write, so that the document already holds the new cable
    // identifier when it updates the next fibre's information.
    if (info.isCableId) {
        try {
            m_document.UpdateNextFiberCableInfo();
        } catch (...) {
        }
    }
}

void ucOLTSResults::FillCableInfo() {
    for (const InfoBox& info : m_infoBoxes) {
        if (!info.cablePage) continue;
        const QString text = info.read();
        // Equal texts are skipped because WriteBack marks the document as modified; a refill that
        // changes nothing must not do so.
        if (info.box->text() == text) continue;
        info.box->setText(text);
        // A box edited in place: filling it is a change like typing (the document resets the
        // flag where it must).
        WriteBack(info);
    }
}

void ucOLTSResults::FillJobInfo() {
    for (const InfoBox& info : m_infoBoxes) {
        if (info.cablePage) continue;
        const QString text = info.read();
        // As on the cable page, only a box whose text differs is set and written back, so an
        // unchanged refill does not touch the modified mark.
        if (info.box->text() == text) continue;
        info.box->setText(text);
        WriteBack(info);
    }
    try {
        // INVALID_DATE stands for "no date" both as the starting value and as an answer, and
        // empties the box. The date is only shown: it does not go through WriteBack and never
        // marks the document as modified.
        DATE date = INVALID_DATE;
        Check(m_document.JobInfo()->get_TestDate(&date));
        Box(QStringLiteral("TextTestDate"))->setText(date == INVALID_DATE ? QString() : GeneralDate(date));
    } catch (...) {
    }
}

// Takes the titles from the configuration and makes sure that each ends in a colon: "Zone" becomes
// "Zone:", while "Zone:" stays as it is. Both information pages must have been built, as the
// labels are used without a null test.
void ucOLTSResults::UpdateCustomFields() {
    const CAppConfig& config = m_shell.Config();
    const std::pair<const char*, QString> titles[] = {
        {"lblCableCustom1", config.CableCustom1()}, {"lblCableCustom2", config.CableCustom2()},
        {"lblJobCustom1", config.JobCustom1()},     {"lblJobCustom2", config.JobCustom2()},
    };
    for (const auto& [name, title] : titles) Label(QString::fromLatin1(name))->setText(title);
    for (const auto& [name, title] : titles) {
        QLabel* label = Label(QString::fromLatin1(name));
        if (!label->text().endsWith(QLatin1Char(':'))) label->setText(label->text() + QLatin1Char(':'));
    }
}

void ucOLTSResults::FiberLengthText(double metres, long measurmentSystem, QString& text, QString& unit) {
    double value = metres;
    // Any system other than miles and kilofeet is treated as metric. There the size picks the
    // unit: 850 m gives "850.00" and "m", 1500 m gives "1.500" and "km". The unit is returned
    // untranslated, and UpdateFiberInfo translates it.
    if (measurmentSystem == Metrand::EUNITS_mi || measurmentSystem == Metrand::EUNITS_kft) {
        Check(ModuleAutoDigit::SharedMetrand()->Convert(metres, Metrand::EUNITS_m, measurmentSystem, &value));
        text = ModuleAutoDigit::FormatSpecialValue(value, QStringLiteral("0.000"));
        unit = measurmentSystem == Metrand::EUNITS_mi ? QStringLiteral("mi") : QStringLiteral("kft");
    } else if (metres < 1000) {
        text = ModuleAutoDigit::FormatSpecialValue(value, QStringLiteral("0.00"));
        unit = QStringLiteral("m");
    } else {
        text = ModuleAutoDigit::FormatSpecialValue(value / 1000, QStringLiteral("0.000"));
        unit = QStringLiteral("km");
    }
}

// Resolves the identifier and row to a 1-based cable position, reads that test and fills the strip
// from it. The grid row is the position plus one, so position 1 stands in row 2. What was typed in
// the boxes is overwritten, so edits worth keeping must be committed before the call.
void ucOLTSResults::UpdateFiberInfo(const std::optional<QString>& fiberId, int row) {
    QString id;
    if (fiberId) {
        id = *fiberId;
    } else {
        // The fibre in the selected row of the grid shown.
        const int checked = m_options[OptLoss]->isChecked() ? OptLoss
                          : m_options[OptOrl]->isChecked()  ? OptOrl
                          : m_options[OptPower]->isChecked() ? OptPower
                                                             : OptCD;
        // The dispersion grid is also the one read while the cable or the job page is shown, since
        // neither has a grid of its own.
        const ui::FlexGrid& grid = m_grids[static_cast<std::size_t>(checked)];
        row = grid.Rows() > 0 ? grid.Row() : -1;
        id = row >= 0 && grid.Cols() > 0 ? grid.TextMatrix(row, 0) : QString();
        // A header row is no test's row. Its number is dropped, and the text found there is only
        // looked up as an identifier.
        if (row < grid.FixedRows()) row = -1;
        if (id.trimmed().isEmpty()) {
            Label(QStringLiteral("lblFiberLengthMeasure"))->clear();
            return;
        }
    }
    const com::ComPtr<ICable> cable = m_document.GetCable();
    LONG position = -1;
    Check(cable->get_IndexOfFiberID(ToBstr(id).Get(), &position));
    LONG count = 0;
    Check(cable->get_Count(&count));
    if (count < 1) {
        UpdateFiberInfoState(-1);
        return;
    }
    // Two tests may carry one identifier: the row chosen tells which.
    if (row > 1 && row - 1 <= count) {
        com::ComPtr<IFiberTest> atRow;
        Check(cable->get_Item(row - 1, &atRow));
        com::Bstr rowId;
        Check(atRow->get_FiberId(&rowId));
        // With "F1" at positions 1 and 3, row 4 yields position 3 and the identifiers agree, so
        // the third test is shown whichever one the lookup reported. If they differ, the row is
        // out of step with the cable and the lookup's answer stands.
        if (ToQString(rowId) == id) position = row - 1;
    }
    if (position == -1) {
        // An identifier the cable does not hold (a header's text): nothing to show.
        UpdateFiberInfoState(-1);
        return;
    }
    com::ComPtr<IFiberTest> fiber;
    Check(cable->get_Item(position, &fiber));
    com::Bstr fiberIdText;
    Check(fiber->get_FiberId(&fiberIdText));
    // The identifier is taken from the test itself, not from the argument. Box and member are set
    // to the same text, so FiberIdPending is false from here on.
    m_currentFiberId = ToQString(fiberIdText);
    Box(QStringLiteral("TextFiberID"))->setText(m_currentFiberId);
    m_fiberIdTyped = false;

    QString lengthText, unitText;
    const auto result = lossdesk::Query<IResult>(fiber);
    VARIANT_BOOL hasLength = VARIANT_FALSE;
    Check(result->get_IsValidLengthResult(position, &hasLength));
    // Without a valid length both texts stay empty and are still written below, so that the
    // previous fibre's length does not remain in the strip.
    if (hasLength) {
        double lambda0 = 0, slope = 0, length = 0, dispersion = 0;
        // Only the length is used; the call returns it together with the dispersion values.
        Check(fiber->GetChromaticalDispertionAt1550(&lambda0, &slope, &length, &dispersion));
        if (ModuleAutoDigit::IsValidNumber(length)) {
            FiberLengthText(length, m_shell.Config().MeasurmentSystem(), lengthText, unitText);
            unitText = ModGlobal::TranslateText(unitText);
        }
    }
    Box(QStringLiteral("TextFiberLength"))->setText(lengthText);
    Label(QStringLiteral("lblFiberLengthMeasure"))->setText(unitText);
    com::Bstr comment;
    Check(fiber->get_Comment(&comment));
    Box(QStringLiteral("TextFiberComment"))->setText(ToQString(comment));
    // The date has its own try block, so a failure to read it still lets the strip be enabled for
    // this fibre below.
    try {
        DATE date = INVALID_DATE;
        Check(fiber->get_Date(&date));
        bool ok = false;
        const QString text = date == INVALID_DATE ? QString() : GeneralDate(date, &ok);
        Label(QStringLiteral("lblFiberDate"))->setText(ok ? text : QString());
    } catch (...) {
    }
    // The index changes only now, after the boxes. Nothing between filling the comment box and
    // this line may call StoreComment, which would compare the new fibre's comment with the
    // previous test and write it there.
    UpdateFiberInfoState(position);
    m_deleteFiber->setEnabled(true);
}

void ucOLTSResults::UpdateFiberInfoState(long index) {
    // The index is set before any control is disabled. Disabling the comment box while it has the
    // focus sends it a focus-out, which calls StoreComment; with the index already -1 that returns
    // at once instead of storing into the test just left.
    m_selectedFiberIndex = index;
    QLineEdit* id = Box(QStringLiteral("TextFiberID"));
    QLineEdit* comment = Box(QStringLiteral("TextFiberComment"));
    QLineEdit* length = Box(QStringLiteral("TextFiberLength"));
    const bool shown = index != -1;
    m_deleteFiber->setEnabled(shown);
    id->setEnabled(shown);
    comment->setEnabled(shown);
    length->setEnabled(false);
    SetBackground(id, shown ? 0x00FFFFFF : ui::kButtonFace);
    SetBackground(comment, shown ? 0x00FFFFFF : ui::kButtonFace);
    SetBackground(length, ui::kButtonFace);
    // m_currentFiberId keeps its value here; the disabled box is what tells the other methods that
    // it no longer applies. Clearing the boxes emits no textEdited, so nothing is written to the
    // document.
    if (!shown) {
        m_fiberIdTyped = false;
        id->clear();
        comment->clear();
        length->clear();
        Label(QStringLiteral("lblFiberLengthMeasure"))->clear();
        Label(QStringLiteral("lblFiberDate"))->clear();
    }
}

// Returns true when there is nothing to rename or the document took the new identifier, false when
// it was refused with a message. A refusal leaves m_currentFiberId unchanged, so the box stays
// pending and the next command checks it again. Failures are thrown, and TryRename handles them.
bool ucOLTSResults::RenameCheck() {
    QLineEdit* box = Box(QStringLiteral("TextFiberID"));
    const QString text = box->text();
    if (text == m_currentFiberId) return true;
    const QString title = ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle;
    if (text.isEmpty()) {
        m_shell.ShowMessage(lossdesk::ResultsShell::Icon::Exclamation,
                            ModGlobal::TranslateText(QStringLiteral("Fiber ID cannot be empty!")), title);
        return false;
    }
    long status = 0;
    {
        // The renamed test's rows move to their new place; the strip shows it there below.
        const QScopedValueRollback<bool> moving(m_movingRows, true);
        status = m_document.ChangeFiberID(m_selectedFiberIndex, m_currentFiberId, text);
    }
    if (status == 2) {
        m_shell.ShowMessage(lossdesk::ResultsShell::Icon::Exclamation,
                            ModGlobal::TranslateText(QStringLiteral("Fiber ID '%1%' already exists!"), text), title);
        return false;
    }
    // Every status but 2 counts as accepted. The member is updated before the strip is refreshed,
    // so that the box no longer counts as pending; only status 0 means that the rows have to be
    // followed.
    m_currentFiberId = text;
    m_fiberIdTyped = false;
    if (status == 0) {
        // The renamed test stands in its new row now. Taking its old row out moved the grids'
        // selection onto the test after it, and the strip followed: every grid chooses the new
        // row, and the strip shows the renamed test there.
        LONG position = -1;
        Check(m_document.GetCable()->get_IndexOfFiberID(ToBstr(text).Get(), &position));
        m_selectedFiberIndex = position;
        // A test now at position 4 stands in row 5. The bounds are tested for each grid
        // separately, and a position of -1 selects nothing.
        const int row = static_cast<int>(position) + 1;
        for (ui::FlexGrid& grid : m_grids)
            if (position >= 1 && row < grid.Rows()) grid.SetRow(row);
        UpdateFiberInfo(text, row);
    }
    return true;
}

bool ucOLTSResults::TryRename() {
    try {
        return RenameCheck();
    } catch (...) {
        const CError failure;
        m_shell.ShowErrMessage(failure);
        m_shell.LogError2(QStringLiteral("ucOLTSResults.RenameCheck"), failure);
        return false;
    }
}

bool ucOLTSResults::CommitEdits() {
    // Whatever waited for the check of a box left with the mouse is checked now.
    m_checkDue = false;
    // The comment first: an accepted rename shows the renamed test again, its comment too.
    StoreComment();
    // With no rename waiting, the commit ends here as a success, whether or not the comment had
    // changed.
    if (!FiberIdPending()) return true;
    if (TryRename()) return true;
    Box(QStringLiteral("TextFiberID"))->setFocus(Qt::OtherFocusReason);
    return false;
}

// A zero timer runs once control is back in the event loop, after the click being handled. Several
// requests from one click, such as the box losing the focus and a page being chosen, share a
// single run.
void ucOLTSResults::ScheduleSettle() {
    if (m_settleScheduled) return;
    m_settleScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before Settle runs: its message box handles events of its own, and a request
        // made meanwhile needs a new timer.
        m_settleScheduled = false;
        Settle();
    });
}

void ucOLTSResults::Settle() {
    // All that waits is taken out of the members before CommitEdits can show a message, so a
    // nested run does not handle it twice. A command that has committed in the meantime has
    // already cleared m_checkDue, and with no page or fibre waiting there is nothing left to do.
    const bool due = std::exchange(m_checkDue, false);
    const std::optional<ChosenFibre> chosen = std::exchange(m_pendingFibre, std::nullopt);
    const int page = std::exchange(m_pendingPage, -1);
    if (!due && !chosen && page < 0) return;
    const bool accepted = CommitEdits();
    try {
        if (chosen) {
            ui::FlexGrid& grid = m_grids[static_cast<std::size_t>(chosen->option)];
            if (!accepted) {
                // The grid marks the fibre the strip still shows.
                const int row = static_cast<int>(m_selectedFiberIndex) + 1;
                if (m_selectedFiberIndex >= 1 && row < grid.Rows()) grid.SetRow(row);
            } else {
                // The fibre chosen, wherever an accepted rename moved it.
                const com::ComPtr<ICable> cable = m_document.GetCable();
                LONG count = 0;
                Check(cable->get_Count(&count));
                for (LONG position = 1; position <= count; ++position) {
                    com::ComPtr<IFiberTest> fiber;
                    Check(cable->get_Item(position, &fiber));
                    // The test is recognised by its interface pointer, because its position may
                    // have changed and identifiers may repeat. The ComPtr in the choice holds a
                    // reference, so the address cannot have passed to another test.
                    if (fiber.Get() != chosen->fiber.Get()) continue;
                    com::Bstr fiberId;
                    Check(fiber->get_FiberId(&fiberId));
                    const int row = static_cast<int>(position) + 1;
                    if (row < grid.Rows()) grid.SetRow(row);
                    UpdateFiberInfo(ToQString(fiberId), row);
                    break;
                }
            }
        }
        // The page changes last, and only after an accepted identifier; otherwise the user stays
        // on the page with the box to correct.
        if (accepted && page >= 0) m_tabs->SelectTab(page);
    } catch (...) {
    }
}

void ucOLTSResults::StoreComment() {
    try {
        if (m_selectedFiberIndex < 1) return;
        com::ComPtr<IFiberTest> fiber;
        // The test is fetched by position, not by identifier, as two tests may share one.
        // Comparing with its stored comment makes repeated calls harmless: leaving the box and
        // each commit come here, and an unchanged text does not reach ChangeFiberComment.
        Check(m_document.GetCable()->get_Item(m_selectedFiberIndex, &fiber));
        com::Bstr comment;
        Check(fiber->get_Comment(&comment));
        const QString text = Box(QStringLiteral("TextFiberComment"))->text();
        if (text != ToQString(comment)) m_document.ChangeFiberComment(m_selectedFiberIndex, m_currentFiberId, text);
    } catch (...) {
    }
}

// Serves the boxes of the strip and of both information pages. Returning true spends the event, as
// for Esc or a refused Tab; otherwise the event goes on to the box, which still does its normal
// work.
bool ucOLTSResults::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box) return QWidget::eventFilter(watched, event);
    const QString name = box->objectName();
    if (name == QLatin1String("TextFiberID")) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                RestoreFiberId();
                return true;
            }
            // Tab and Shift+Tab check the identifier before the focus moves: refused, the key
            // is spent and the focus stays in the box. (A window that is not active moves its
            // focus without telling the box it lost it.)
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && FiberIdPending() &&
                !TryRename())
                return true;
        }
        // Disabling the box also takes the focus from it. The text is no longer an identifier to
        // check then, so only an enabled box goes on.
        if (event->type() == QEvent::FocusOut && box->isEnabled()) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::MouseFocusReason) {
                // A click elsewhere: checked once the click is done, unless what was clicked
                // checks it first (a command, a page, a fibre).
                m_checkDue = true;
                // The flag alone starts nothing. A button or page that commits during the click
                // clears it, and the timer then finds no check due, so the user sees at most one
                // message for one refused identifier.
                ScheduleSettle();
            } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && FiberIdPending()) {
                // Leaving the box another way validates it; the focus comes back while it is refused.
                if (!TryRename()) QTimer::singleShot(0, box, [box] { box->setFocus(Qt::OtherFocusReason); });
            }
        }
    } else if (name == QLatin1String("TextFiberComment") && event->type() == QEvent::FocusOut) {
        StoreComment();
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // The on-screen keyboard, titled by the box's label.
        QLabel* label = nullptr;
        for (const InfoBox& info : m_infoBoxes)
            if (info.box == box) label = info.label;
        if (name == QLatin1String("TextFiberID")) label = Label(QStringLiteral("LabelFiberID"));
        if (name == QLatin1String("TextFiberComment")) label = Label(QStringLiteral("LabelFiberComment"));
        if (label) {
            try {
                // The text is compared around the call because a text set in code emits no
                // textEdited. Closing the keyboard without a change must not mark the document as
                // modified.
                const QString before = box->text();
                m_shell.ShowTextBoxKeyboard(box, true, label->text(), QString());
                // Edited on the on-screen keyboard: as if typed.
                if (box->text() != before) BoxEdited(box);
            } catch (...) {
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
