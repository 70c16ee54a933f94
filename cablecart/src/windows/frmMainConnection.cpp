// The main window: connecting to the handheld, its cable list, and the list's check marks.
#include <QCoreApplication>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include "app/Automation.h"
#include "app/LocalWait.h"
#include "app/modMain.h"
#include "com/connection.h"
#include "com/dispatch.h"
#include "com/safearray.h"
#include "common/CMousePointer.h"
#include "widgets/CableListView.h"
#include "widgets/LockableComboBox.h"
#include "windows/frmMain.h"

using modMain::FormatMessageText;

namespace {

// DISPPARAMS holds its arguments in reverse order, so the first argument of the event sits at
// cArgs - 1. An event without arguments, or one whose first argument cannot become a VT_I4, gives
// 0.
LONG LongArgument(const DISPPARAMS& params) {
    if (params.cArgs < 1) return 0;
    com::Variant v(params.rgvarg[params.cArgs - 1]);
    if (v.vt != VT_I4 && FAILED(VariantChangeType(&v, &v, 0, VT_I4))) return 0;
    return v.lVal;
}

// Element `index` of a one-dimensional array of VT_I4 (or of variants holding numbers).
LONG LongAt(SAFEARRAY* array, LONG index) {
    VARTYPE vt = VT_EMPTY;
    // The element type is asked first because SafeArrayGetElement writes raw elements: a variant
    // array needs a variant to write into, a VT_I4 array a plain LONG.
    CheckCall(SafeArrayGetVartype(array, &vt));
    if (vt == VT_VARIANT) {
        com::Variant v;
        CheckCall(SafeArrayGetElement(array, &index, &v));
        CheckCall(VariantChangeType(&v, &v, 0, VT_I4));
        return v.lVal;
    }
    // Any other type ends the listing: the exception leaves FillCableListFromModule and is caught
    // in tmrDisconnect_Timer.
    if (vt != VT_I4) throw CartError(DISP_E_TYPEMISMATCH, QStringLiteral("The handheld's cable table is not a list of numbers."));
    LONG value = 0;
    CheckCall(SafeArrayGetElement(array, &index, &value));
    return value;
}

// The counterpart of LongAt for the cable names: it takes an array of BSTR, or of variants that
// convert to one, and throws for any other element type.
QString TextAt(SAFEARRAY* array, LONG index) {
    VARTYPE vt = VT_EMPTY;
    CheckCall(SafeArrayGetVartype(array, &vt));
    if (vt == VT_VARIANT) {
        com::Variant v;
        CheckCall(SafeArrayGetElement(array, &index, &v));
        CheckCall(VariantChangeType(&v, &v, 0, VT_BSTR));
        return automation::FromBstr(v.bstrVal);
    }
    if (vt != VT_BSTR) throw CartError(DISP_E_TYPEMISMATCH, QStringLiteral("The handheld's cable names are not texts."));
    // SafeArrayGetElement hands out a copy of the string that belongs to the caller, so it is
    // freed here once its text is in the QString.
    BSTR text = nullptr;
    CheckCall(SafeArrayGetElement(array, &index, &text));
    const QString out = automation::FromBstr(text);
    SysFreeString(text);
    return out;
}

}  // namespace

// The one button works both ways: it disconnects while IsConnected() holds and otherwise starts a
// connection. tmrDisconnect_Timer also calls it after a failed connection.
void frmMain::cmdConnect_Click() {
    if (IsConnected()) {
        // Each step has its own try block, so a step that throws does not keep the later ones from
        // bringing the combo box and the buttons back in line.
        for (const auto& step : std::initializer_list<std::function<void()>>{
                 [this] { DisconnectHandheld(); }, [] { modMain::SetStatusText(QString()); },
                 [this] { SetComboEnabled(cboSourceType, true); }, [this] { UpdateSourceState(); },
                 [this] { UpdateCommandButtons(); }}) {
            try {
                step();
            } catch (...) {
            }
        }
        return;
    }
    try {
        ConnectHandheld();
    } catch (...) {
    }
}

// Only starts the connection. The result comes later as an event: m_oVuraza640_ConnectionCompleted
// notes it and starts tmrDisconnect, whose tick fills the list or reports the failure. Until then
// the source combo box is locked and the Connect and Exit buttons are disabled.
void frmMain::ConnectHandheld() {
    const CSettings& s = *modMain::g_oSettings;
    const QString port = QStringLiteral("COM%1").arg(s.ComPort());
    CComInfo info;
    info.Init(port);
    QString message;
    if (s.ComPort() == 0) {
        // No serial port was found at start: there is nothing to probe, and the words say why.
        message = QStringLiteral(
            "No serial port was found when the program started.%nl%%nl%Connect the serial adapter of the HLT-640 "
            "module and start the program again.");
    } else if (info.Exists() && info.IsReady()) {
        // The old reader, its event sink and its rows go before a new reader is made, so no event
        // or key of the former connection mixes with this one.
        DisconnectHandheld();
        SetComboEnabled(cboSourceType, false);
        // A CartError while the reader is made or its events are hooked up is kept in hr instead
        // of leaving the function, so that it ends in the same FAILED(hr) branch as a refused
        // Connect call.
        HRESULT hr = S_OK;
        QString reason;
        try {
            m_oReader = modMain::g_oComponents->Make<IReader>(CLSID_Vuraza640);
            CheckCall(m_oReader.As(m_oVuraza640));
            m_sink = com::EventSink::Create(DIID__IReaderEvents);
            // The handlers hold a QPointer, which turns null when the window is destroyed; an
            // event that arrives after that does nothing.
            QPointer<frmMain> self(this);
            m_sink->On(DISPID_ConnectionCompleted, [self](DISPPARAMS& p) {
                if (self) self->m_oVuraza640_ConnectionCompleted(LongArgument(p));
                return S_OK;
            });
            m_sink->On(DISPID_ConvertionCompleted, [self](DISPPARAMS& p) {
                if (self) self->m_oVuraza640_ConvertionCompleted(LongArgument(p));
                return S_OK;
            });
            // The sink is attached before Connect is called, so a completion raised at once still
            // finds its handler. The cookie is needed later to detach it in DisconnectHandheld.
            CheckCall(com::ConnectSink(m_oReader.Get(), m_sink.Get(), DIID__IReaderEvents, &m_sinkCookie));
        } catch (const CartError& e) {
            hr = e.Number;
        }
        // The pointer object is a member, not a local, because the wait goes on after this
        // function returns; the timer tick or LeaveConnecting ends it.
        m_oMousePointer = std::make_unique<CMousePointer>();
        SetColumnHeader(2, FormatMessageText(QStringLiteral("Output Filename")));
        // Matches the rows, which AddRow adds checked: the first click on this column's header
        // turns the tag to false and clears all marks.
        m_columnTags[0] = true;
        UpdateSourceState();
        cmdConnect->setEnabled(false);
        cmdExit->setEnabled(false);
        // Port 3 at 9600 baud gives the text "RS232:COM3,9600". If the setup above failed, Connect
        // is not called and its error code is reported instead.
        if (SUCCEEDED(hr))
            hr = m_oVuraza640->Connect(automation::ToBstr(QStringLiteral("RS232:") + port + QLatin1Char(',') +
                                                          QString::number(s.BaudRate())));
        if (FAILED(hr)) {
            // No connection event follows a refused start: the window leaves the connecting
            // state at once and says so.
            m_oMousePointer.reset();
            modMain::g_oInteraction->Message(
                this,
                FormatMessageText(QStringLiteral("Unable to connect to the HLT-640 module.")) +
                    FormatMessageText(QStringLiteral("%nl%%nl%Verify that the module is properly connected.")),
                msgbox::kCritical, modMain::ErrorTitle());
            LeaveConnecting();
        }
    } else if (info.Exists()) {
        message = QStringLiteral(
            "%1% port in use by another application.%nl%%nl%Please close the application currently using port %1% or "
            "select a new connection COM port.");
    } else {
        message = QStringLiteral(
            "%1% port does not exist anymore.%nl%%nl%Please go to application parameter section and select a valid "
            "communication port.");
    }
    // Just the branches that tried no connection have set a text; a failed attempt has already
    // shown its own message. The port name replaces %1%.
    if (!message.isEmpty())
        modMain::g_oInteraction->Message(this, FormatMessageText(message, {port}), msgbox::kInformation,
                                         modMain::App.Title);
}

// Undoes what ConnectHandheld set up for the wait. The reader is released first, so that the two
// updates at the end work from the state without a connection.
void frmMain::LeaveConnecting() {
    DisconnectHandheld();
    m_oMousePointer.reset();
    SetComboEnabled(cboSourceType, true);
    cmdExit->setEnabled(true);
    UpdateSourceState();
    UpdateCommandButtons();
}

// Drops the current source, whether a handheld or a file reader: ScanFiles calls it too. It can
// run with nothing connected, since the sink is detached only when both it and the reader exist.
// The rows and m_colCableInfo go together because each row finds its cable in that collection by
// key.
void frmMain::DisconnectHandheld() {
    // A connection result belongs to the reader it came from: once that is gone, a tick still
    // pending would list the next connection's reader before its own result.
    tmrDisconnect->stop();
    m_connectTag.clear();
    lvCables->clear();
    m_colCableInfo.reset();
    // Detaching needs the reader and the cookie, so it has to come before the three are reset
    // below.
    if (m_sink && m_oReader) com::DisconnectSink(m_oReader.Get(), DIID__IReaderEvents, m_sinkCookie);
    m_sinkCookie = 0;
    m_sink.Reset();
    // Releasing the handheld reader closes the link to the handheld.
    m_oVuraza640.Reset();
    // ConnectHandheld got m_oVuraza640 from this same object, so each of the two pointers holds a
    // reference and both must go before the object can be freed.
    m_oReader.Reset();
}

// Any result but 0 counts as a failure. The handler only notes it and starts the timer, because
// the work that follows may release the very reader that is raising this event; the tick does that
// work after the event call has returned.
void frmMain::m_oVuraza640_ConnectionCompleted(LONG lResult) {
    m_bConnectFailed = lResult != 0;
    tmrDisconnect->start();
}

void frmMain::tmrDisconnect_Timer() {
    // Stopping at once makes each start of the timer good for one tick, even if the message box
    // below keeps events running.
    tmrDisconnect->stop();
    if (m_bClosing) return;
    try {
        lvCables->clear();
        m_colCableInfo.reset();
        if (m_bConnectFailed) {
            // The wait pointer ends before the message is shown, so the user does not answer the
            // box under an hourglass. The reset among the closing steps then finds nothing left to
            // do.
            m_oMousePointer.reset();
            m_connectTag = QStringLiteral("error");
            modMain::g_oInteraction->Message(
                this,
                FormatMessageText(QStringLiteral("Unable to connect to the HLT-640 module.")) +
                    FormatMessageText(QStringLiteral("%nl%%nl%Verify that the module is properly connected.")),
                msgbox::kCritical, modMain::ErrorTitle());
            cmdConnect_Click();
        } else {
            FillCableListFromModule();
        }
    } catch (...) {
    }
    // These steps run after success and failure alike, and each on its own, so the Exit button
    // comes back even when filling the list threw.
    for (const auto& step : std::initializer_list<std::function<void()>>{
             [this] { UpdateSourceState(); }, [this] { cmdExit->setEnabled(true); },
             [this] { UpdateCommandButtons(); }, [this] { m_oMousePointer.reset(); }}) {
        try {
            step();
        } catch (...) {
        }
    }
}

// Asks the handheld for the number of cables, then for three parallel arrays (keys, names, fibre
// counts), and adds one row and one CCableInfo for each index.
void frmMain::FillCableListFromModule() {
    lvCables->clear();
    m_colCableInfo = std::make_unique<CableCollection>();
    // The local reference keeps the reader alive through the waits below, and gives stillListing
    // something to compare the member with.
    const com::ComPtr<IVuraza640> reader = m_oVuraza640;
    if (!reader) throw CartError(E_POINTER, QStringLiteral("There is no handheld reader."));
    // The source is still the one listed: not closed, changed or disconnected meanwhile.
    const auto stillListing = [&] { return !m_bClosing && m_oVuraza640 == reader && m_colCableInfo; };
    LONG count = 0;
    localwait::Run([&] { CheckCall(reader->ReadInfo(&count)); });
    // Events handled here can close the window or change the source, so stillListing is asked
    // again before the collection is used; the same holds after the second wait.
    QCoreApplication::processEvents();
    if (!stillListing()) return;
    if (count > 0) {
        com::SafeArray keys, ids, fibres;
        localwait::Run([&] { CheckCall(reader->ReadCableInfo(&keys, &ids, &fibres)); });
        if (!stillListing()) return;
        // The bounds come from the keys array alone and the other two are read at the same index.
        // Both ends count: bounds 0 and 2 give three cables.
        LONG lower = 0, upper = -1;
        CheckCall(SafeArrayGetLBound(keys.Get(), 1, &lower));
        CheckCall(SafeArrayGetUBound(keys.Get(), 1, &upper));
        const std::size_t budget = CableNameBudget();
        m_colCableInfo->SetNameBudget(budget);
        for (LONG i = lower; i <= upper; ++i) {
            const QString id = TextAt(ids.Get(), i);
            // The name is first cut to the budget and then made unique, because two long names may
            // become equal only through the cut.
            const QString name = MakeUniqueCableName(CableNames::SafeCableName(id, budget));
            auto info = std::make_shared<CCableInfo>();
            info->Init(LongAt(keys.Get(), i), name, LongAt(fibres.Get(), i), QString());
            // The uncut text from the handheld is kept, so that FitCableNames can cut it anew for
            // another budget.
            info->SourceID = id;
            // The key ties the row to its CCableInfo: the row carries it as Qt::UserRole data and
            // the collection files the cable under it. Index 2 gives "Key2".
            const QString key = QStringLiteral("Key%1").arg(i);
            m_colCableInfo->Add(key, info);
            AddRow(key, *info, QString());
        }
    }
    // AddRow blocks the list's signals, so the Convert button is brought up to date once here,
    // also for an empty list.
    lvCables_ItemCheck(nullptr);
}

// The room for a cable name depends on the prefix and the date switch, both settings that can
// change after the list was filled.
std::size_t frmMain::CableNameBudget() const {
    const CSettings& s = *modMain::g_oSettings;
    return CableNames::BudgetFor(s.PrefixPart(), s.AppendDate());
}

// Cuts the listed names again when the budget has changed since they were made, and leaves them
// alone when it has not. TransferCablesFromModule calls it before any file name is built.
void frmMain::FitCableNames() {
    if (!m_colCableInfo) return;
    const std::size_t budget = CableNameBudget();
    if (budget == m_colCableInfo->NameBudget()) return;
    m_colCableInfo->SetNameBudget(budget);
    // The names given out before are forgotten first; otherwise a cable could clash with its own
    // former name.
    m_colCableInfo->Names().Clear();
    const QSignalBlocker quiet(lvCables);
    for (int i = 0; i < lvCables->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvCables->topLevelItem(i);
        const std::shared_ptr<CCableInfo> info = m_colCableInfo->Find(row->data(0, Qt::UserRole).toString());
        if (!info) continue;
        // Starts from SourceID and not from the present CableID, so a larger budget brings back
        // characters that an earlier cut removed.
        info->CableID = MakeUniqueCableName(CableNames::SafeCableName(info->SourceID, budget));
        row->setText(0, info->CableID);
    }
}

// The names in use belong to the collection, so they are unique within one listing and start
// afresh with the next one.
QString frmMain::MakeUniqueCableName(const QString& name) {
    if (!m_colCableInfo) m_colCableInfo = std::make_unique<CableCollection>();
    return m_colCableInfo->Names().MakeUnique(name);
}

void frmMain::AddRow(const QString& key, const CCableInfo& info, const QString& lastColumn) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, info.CableID);
    item->setText(1, QString::number(info.Fibers));
    item->setText(2, lastColumn);
    item->setData(0, Qt::UserRole, key);
    // Without Qt::ItemIsUserCheckable the standard view does not toggle the mark on a click;
    // lvCables_MouseUp does it, for a click anywhere on the row.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(0, Qt::Checked);
    const QSignalBlocker quiet(lvCables);
    // The list owns the item from here on, and clearing the list deletes it.
    lvCables->addTopLevelItem(item);
}

// Gives nullptr when the row is gone. The conversion loops look a row up again by key after events
// have run, since a pointer kept from before could belong to a deleted item.
QTreeWidgetItem* frmMain::FindRow(const QString& key) const {
    for (int i = 0; i < lvCables->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvCables->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString() == key) return item;
    }
    return nullptr;
}

// A copy of the keys in list order, so a loop over it stays valid when rows are removed or the
// list is cleared meanwhile.
QStringList frmMain::RowKeys() const {
    QStringList keys;
    keys.reserve(lvCables->topLevelItemCount());
    for (int i = 0; i < lvCables->topLevelItemCount(); ++i)
        keys << lvCables->topLevelItem(i)->data(0, Qt::UserRole).toString();
    return keys;
}

int frmMain::CountCheckedItems() const {
    int n = 0;
    for (int i = 0; i < lvCables->topLevelItemCount(); ++i)
        if (lvCables->topLevelItem(i)->checkState(0) == Qt::Checked) ++n;
    return n;
}

void frmMain::lvCables_MouseDown(QTreeWidgetItem* item) { m_bMouseOnItem = item != nullptr; }

void frmMain::lvCables_MouseUp(QTreeWidgetItem* item) {
    m_bMouseOnItem = false;
    // A release outside the rows, or on a disabled list, changes no mark.
    if (!item || !lvCables->isEnabled()) return;
    m_bMouseOnItem = true;
    {
        // The mark changes with signals off, so the button is refreshed once, by the direct call
        // below.
        const QSignalBlocker quiet(lvCables);
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    UpdateConvertButton();
}

void frmMain::lvCables_KeyDown() { m_bMouseOnItem = false; }

// A mark changed by the list itself (the space key), or a refresh with no row: the view never
// changes a mark on a click by itself, so there is nothing to undo here.
void frmMain::lvCables_ItemCheck(QTreeWidgetItem*) { UpdateConvertButton(); }

// A column whose tag is a bool works as a switch for all marks. After a listing the tag of column
// 0 is true: the first click makes it false and clears the marks, the second makes it true and
// sets them.
void frmMain::lvCables_ColumnClick(int column) {
    try {
        // With no row checked the tag is set to false, so that the flip below sets the marks. If
        // the user had unchecked the rows one by one, a tag still true would flip to false and the
        // click would change nothing.
        if (CountCheckedItems() == 0) m_columnTags[column] = false;
    } catch (...) {
    }
    try {
        QVariant& tag = m_columnTags[column];
        if (tag.typeId() == QMetaType::Bool) {
            tag = !tag.toBool();
            // One refresh after the loop stands in for a signal from every row.
            const QSignalBlocker quiet(lvCables);
            for (int i = 0; i < lvCables->topLevelItemCount(); ++i)
                lvCables->topLevelItem(i)->setCheckState(0, tag.toBool() ? Qt::Checked : Qt::Unchecked);
        }
    } catch (...) {
    }
    try {
        lvCables_ItemCheck(nullptr);
    } catch (...) {
    }
}
