// The main window: where cables come from (the handheld over a serial port, or the results
// files or legacy files of a folder) and what they become (a results file, CSV, text or XML);
// the folders, the connection to the handheld, the cable list, and the transfer or conversion.
//
// The window's code is split by subject: frmMain.cpp (the window, its lists, the source state,
// the busy state and the close rules), frmMainConnection.cpp (connecting to the handheld and
// listing its cables), frmMainTransfer.cpp (the transfer from the handheld), frmMainFiles.cpp
// (file sources, the conversion run, folders) and frmMainExport.cpp (the editor and the export
// of one cable).
//
// Long steps (reading a cable, converting it, listing the handheld's cables) run on a worker
// while the window waits in a local event loop (localwait): it repaints and moves its progress
// bar, the user's input is dropped except on "Cancel Conversion", and the loops look every row
// up again after each wait, so a source change, a disconnection or a close never frees what a
// loop uses.
#pragma once

#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "cables/CCableInfo.h"
#include "cables/CableNames.h"
#include "com/dispatch.h"
#include "com/ptr.h"
#include "formatworks/formatworks.h"

class CMousePointer;
class CableListView;
class CartStatusBar;
class FolderBrowser;
class LockableComboBox;
class PathBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidgetItem;
namespace appstub {
class PlatformAppStub;
struct EndSessionAnswer;
}

// The rows of one listing: their CCableInfo by key ("Key" and the row number), in list order,
// the names given so far and the byte budget they were cut to.
class CableCollection {
public:
    void Add(const QString& key, std::shared_ptr<CCableInfo> info);
    std::shared_ptr<CCableInfo> Find(const QString& key) const;
    std::size_t Count() const { return m_items.size(); }
    CableNames& Names() { return m_names; }
    std::size_t NameBudget() const { return m_nameBudget; }
    void SetNameBudget(std::size_t budget) { m_nameBudget = budget; }

private:
    std::map<QString, std::shared_ptr<CCableInfo>> m_items;
    CableNames m_names;
    std::size_t m_nameBudget = 0;
};

class frmMain : public QWidget {
    Q_OBJECT
public:
    // Unload modes of a close request.
    enum UnloadMode { vbFormControlMenu = 0, vbFormCode = 1, vbAppWindows = 2, vbAppTaskManager = 3,
                      vbFormOwner = 5 };
    // Item data of the source types.
    enum SourceType { kSourceModule = 1, kSourceOlts = 2, kSourceDat = 3 };

    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // True stops the running transfer or conversion after its current cable.
    bool ProcessCanceled = false;
    // Takes the new settings (after the settings dialog's OK).
    void UpdateFromSettings();
    // The handheld reader held with its events.
    com::ComPtr<IVuraza640> GetReader() const { return m_oVuraza640; }

    // Asks the window to close for `mode` (the close box is vbFormControlMenu, Exit
    // vbFormCode, the end of the desktop session vbAppWindows); true when it closed.
    bool CloseFor(int mode);
    // What the platform's end-of-session question is answered.
    void m_oAppStub_QueryEndSession(appstub::EndSessionAnswer& answer);

    // State, as the window's rules see it.
    bool IsModuleSource() const;
    bool IsConnecting() const;
    bool IsConnected() const;
    bool Busy() const { return m_bBusy; }
    bool Closing() const { return m_bClosing; }
    QString ConnectTag() const { return m_connectTag; }
    const CableCollection* Cables() const { return m_colCableInfo.get(); }
    com::ComPtr<IReader> Reader() const { return m_oReader; }
    com::ComPtr<IEditor> Editor() const { return m_oEditor; }
    QVariant ColumnTag(int column) const { return m_columnTags.value(column); }
    int CountCheckedItems() const;
    // The row of a key, or null.
    QTreeWidgetItem* FindRow(const QString& key) const;

    // The controls (the start-up module's helpers and the tests reach them).
    QGroupBox* fraFileFormat;
    QLabel* lblFile1;
    LockableComboBox* cboSourceType;
    QLabel* lblFile2;
    QComboBox* cboDestType;
    QGroupBox* fraFolders;
    QLabel* lblFolder1;
    PathBox* txtSourceFolder;
    QPushButton* cmdBrowseSource;
    QLabel* lblFolder2;
    PathBox* txtDestFolder;
    QPushButton* cmdBrowseDest;
    QGroupBox* frmConnectHLT;
    QPushButton* cmdConnect;
    QGroupBox* fraCables;
    CableListView* lvCables;
    QPushButton* cmdSetup;
    QPushButton* cmdHelp;
    QPushButton* cmdExit;
    QPushButton* cmdConvert;
    QPushButton* cmdCancelConvert;
    QTimer* tmrDisconnect;
    QMap<QString, QPixmap> imgConnections;
    CartStatusBar* sbarStatus;
    QProgressBar* pbarProgress;
    FolderBrowser* bffFolders;

    // The handlers, public so that tests can run them as the window's events do.
    void cboSourceType_Click();
    void cboDestType_Click();
    void cmdConnect_Click();
    void cmdConvert_Click() { RunConversion(); }
    void cmdCancelConvert_Click() { ProcessCanceled = true; }
    void cmdSetup_Click();
    void cmdHelp_Click();
    void cmdExit_Click();
    void cmdBrowseSource_Click();
    void cmdBrowseDest_Click();
    void lblFolder1_Click();
    void lblFolder2_Click();
    void lvCables_ColumnClick(int column);
    void tmrDisconnect_Timer();
    void m_oVuraza640_ConnectionCompleted(LONG lResult);
    void m_oVuraza640_ConvertionCompleted(LONG lResult);

    // Steps other windows and tests use.
    void DisconnectHandheld();
    QString MakeUniqueCableName(const QString& name);
    void RunConversion();
    bool ExportCableToFile(const QString& fileName, const com::ComPtr<ICable>& cable);
    void CreateEditor();
    void UpdateSourceState();
    void EnableControls(bool busy);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void Form_Load();
    void Form_QueryUnload(bool& cancel, int unloadMode);
    void Form_Unload();
    void FillTypeLists();
    void PlaceButtons();
    int SelectedSourceType() const;   // 0 when none is selected

    // Connection and cable list.
    void ConnectHandheld();
    void LeaveConnecting();
    void FillCableListFromModule();
    void AddRow(const QString& key, const CCableInfo& info, const QString& lastColumn);
    void lvCables_MouseDown(QTreeWidgetItem* item);
    void lvCables_MouseUp(QTreeWidgetItem* item);
    void lvCables_KeyDown();
    void lvCables_ItemCheck(QTreeWidgetItem* item);
    void SetColumnHeader(int column, const QString& text);

    // Transfer and conversion.
    void TransferCablesFromModule();
    void ScanOltsFiles();
    void ScanDatFiles();
    void ScanFiles(const CLSID& readerClass, const QString& extension);
    // Holds its own reference on `reader`: the window may let its source go (a session end)
    // while a read runs on the worker.
    void ReadAndConvertFile(com::ComPtr<IReader> reader);
    void UpdateConvertButton();
    void UpdateCommandButtons();
    void SetComboEnabled(LockableComboBox* combo, bool enabled);
    // The keys of the rows, in list order (what a loop walks).
    QStringList RowKeys() const;
    // The size of the cable name part that keeps output names within a file name, for the
    // prefix and the date switch in force.
    std::size_t CableNameBudget() const;
    // Makes the rows' names again from their cables' identifiers (in list order, unique) when
    // the budget in force differs from the one they were cut to.
    void FitCableNames();
    // Asks whether to go on after a failure; false (and ProcessCanceled) on No.
    bool AskToContinue(const QString& message);

    // Window state.
    bool m_bBusy = false;
    bool m_bConverting = false;
    bool m_bConnectFailed = false;
    bool m_bMouseOnItem = false;
    bool m_bClosing = false;
    bool m_bUnloaded = false;
    bool m_bSourceFolderChanged = false;
    bool m_bDestFolderChanged = false;
    QString m_connectTag;
    com::ComPtr<IReader> m_oReader;
    com::ComPtr<IVuraza640> m_oVuraza640;
    com::ComPtr<com::EventSink> m_sink;
    DWORD m_sinkCookie = 0;
    com::ComPtr<IEditor> m_oEditor;
    std::unique_ptr<CableCollection> m_colCableInfo;
    std::unique_ptr<CMousePointer> m_oMousePointer;
    QPointer<appstub::PlatformAppStub> m_oAppStub;
    QVector<QVariant> m_columnTags;
    QWidget* m_buttonBar = nullptr;
    QMap<QWidget*, int> m_rightOffsets;   // of the right-hand buttons, from the bar's right edge
    int m_pendingUnloadMode = vbFormControlMenu;
};
