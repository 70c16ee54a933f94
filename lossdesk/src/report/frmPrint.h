// frmPrint: the report dialog. The user chooses the sections of the open cable that go into the
// report, edits its title, chooses a logo, and previews, prints or saves the report.
//
// The report is the XML report of Formatworks' EditorXml, written to a hidden temporary file of
// the report folder (reserved when the dialog opens, removed when it closes) and made into HTML
// with the report style sheet; printing and the print preview lay the HTML out in a QTextDocument
// (base: the report folder, so "images/..." finds the logo). The report is written at most once
// for each state of the choices. Writing it and making it HTML, painting the preview's pages and
// printing (to a printer or PDF) run on a worker thread, each from a document of the worker's
// own, while the dialog's thread keeps its event loop and shows progress. The preview's printer
// keeps the pages painted for it: a second preview of the same report shows them at once.
// The print dialog (Print's and the preview's) lists the printers only; a PDF is named in the
// program's own save dialog and written by the report's PDF writer alone. Saving writes HTML
// (UTF-16, atomically) or the XML report itself.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPrintPreviewDialog;
class QPrinter;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {
class OpenSaveDlg;
}

namespace lossdesk {

class FormatworksObjects;
class LongWork;
class SetupShell;

class frmPrint : public QDialog {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "frmPrint")
public:
    // The rows of the section list: their keys, in order.
    static const QStringList kSectionKeys;
    static constexpr int kIconUnselected = 1, kIconSelected = 2;
    static constexpr int kHelpTopic = 3100;
    static inline const QString kDefaultLogo = QStringLiteral("logo_quorvel.gif");

    // Loads the dialog (see Form_Load); a failure while loading reaches the caller.
    frmPrint(SetupShell& shell, FormatworksObjects& objects, QWidget* owner = nullptr);
    ~frmPrint() override;

    // How the report reaches paper: the printer chosen (the print dialog and, for a PDF, the
    // save dialog; false: cancelled) and the preview shown (its exec). Tests put their own in (a
    // PDF printer, a preview shown without a modal loop).
    std::function<bool(QPrinter&)> ChoosePrinter;
    std::function<void(QPrintPreviewDialog&)> ShowPreview;

    QTreeWidget* lvReportDetails() const { return m_lvReportDetails; }
    QPushButton* cmdSelectAll() const { return m_cmdSelectAll; }
    QPushButton* cmdUnselectAll() const { return m_cmdUnselectAll; }
    QLineEdit* textTitle() const { return m_textTitle; }
    QLineEdit* textLogo() const { return m_textLogo; }
    QPushButton* cmdBrowse() const { return m_cmdBrowse; }
    QLabel* ImageLogo() const { return m_imageLogo; }
    QCheckBox* chkSaveToFile() const { return m_chkSaveToFile; }
    QPushButton* cmdPriview() const { return m_cmdPriview; }
    QPushButton* cmdPrint() const { return m_cmdPrint; }
    QPushButton* cmdCancel() const { return m_cmdCancel; }
    QToolButton* cmdHelp() const { return m_cmdHelp; }
    QWidget* picPreview() const { return m_picPreview; }
    QLabel* imgPreview() const { return m_imgPreview; }
    QLabel* lblPreviewSize() const { return m_lblPreviewSize; }
    QLabel* lblPreviewFileName() const { return m_lblPreviewFileName; }
    QWidget* picPreviewImageHolder() const { return m_picPreviewImageHolder; }

    // A section row's icon (1 not selected, 2 selected) and whether it is greyed.
    int RowIcon(const QString& key) const;
    bool RowGhosted(const QString& key) const;
    QString TempReportFile() const { return m_sTempReportFile; }
    bool ReportReady() const { return m_bReportReady; }
    // The report as HTML, how many times it was made, and how many times the preview's pages
    // were painted.
    QString ReportHtml() const { return m_reportHtml; }
    int ReportLoads() const { return m_loads; }
    int PreviewPaintings() const { return m_previewPaintings; }

    // The picture of the default logo (a resource of the program).
    static QByteArray DefaultLogoBytes();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    // The dialog (frmPrint.cpp).
    void Form_Load();
    void Form_Unload();
    QTreeWidgetItem* Row(const QString& key) const;
    void SetRowIcon(QTreeWidgetItem* row, int icon);
    void SetRowGhosted(QTreeWidgetItem* row, bool ghosted);
    void GhostLogoRowWhenEmpty(bool iconToo);
    void lvReportDetails_ItemClick(QTreeWidgetItem* row);
    void SelectAll(int icon);
    void textTitle_Validate();
    void textLogo_Validate();
    void cmdBrowse_Click();
    void ShowImagePreview(const QString& path);
    // The stored logo's file: a name without a folder lies in the images folder.
    QString StoredLogoFile() const;
    // Shows the file's picture; none (false) when it is missing or not a picture.
    bool ShowLogo(const QString& path);
    // Whether the stored logo can go into a report; when not, it is named, once a dialog.
    bool LogoUsable();
    void WriteDefaultLogo();
    void cmdHelp_Click();
    QString ErrorTitle() const;

    // The report (frmPrintReport.cpp).
    bool GenerateReport(LongWork& work, const std::optional<QString>& fileName = std::nullopt);
    void cmdPriview_Click();
    void PreviewPaintRequested(QPrintPreviewDialog& preview, QPrinter& printer, LongWork& work);
    void PreviewPrint_Click(QPrintPreviewDialog& preview, LongWork& work);
    // Where the report goes: a printer, or a PDF file (`pdfFile`) painted with the printer's page
    // layout; false when the user cancelled.
    bool ChooseOutput(QPrinter& printer, QString& pdfFile, QWidget* parent);
    std::optional<QString> AskPdfFile();
    void PrintReport(QPrinter& printer, const QString& pdfFile = QString());
    static QString PreparingText();
    void cmdPrint_Click();
    // A new save dialog in m_oOpenSaveDlg, set up as the report's saves have it.
    ui::OpenSaveDlg& NewSaveDialog(const QString& filter, const QString& defaultExtension, const QString& title);
    void SaveReport();
    void SaveDialog_FilterChanged();
    void SaveDialog_FileNameTextClick();
    void ReportFailure(const QString& routine);

    SetupShell& m_shell;
    FormatworksObjects& m_objects;
    QString m_sTempReportFile;
    bool m_bReportReady = false;
    bool m_bBrowseLogo = false;
    std::unique_ptr<ui::OpenSaveDlg> m_oOpenSaveDlg;
    QString m_reportHtml;   // the report made HTML, and what its references are relative to
    QUrl m_reportBase;
    int m_loads = 0;
    // The preview's printer, which keeps the pages painted on it for the preview, and the page
    // (width, height, resolution) they were painted for; none: it holds no pages of this report.
    std::unique_ptr<QPrinter> m_previewPrinter;
    std::optional<std::array<int, 4>> m_previewPages;
    int m_previewPaintings = 0;
    // The save dialog's file name as the user left it when the filter changed, before the
    // dialog put the new filter's extension on it.
    std::optional<QString> m_nameBeforeFilterChange;
    bool m_unloaded = false;
    QString m_logoNamed;   // the stored logo last named as left out
    QIcon m_icons[3];

    QGroupBox* m_frmReportDetails;
    QTreeWidget* m_lvReportDetails;
    QPushButton *m_cmdSelectAll, *m_cmdUnselectAll;
    QGroupBox* m_frmDocumentHeader;
    QLabel *m_lblReportTitle, *m_lblLogoFileName;
    QLineEdit *m_textTitle, *m_textLogo;
    QPushButton* m_cmdBrowse;
    QLabel* m_imageLogo;
    QWidget* m_picPreview;
    QWidget* m_picPreviewImageHolder;
    QLabel *m_imgPreview, *m_lblPreviewSize, *m_lblPreviewFileName;
    QCheckBox* m_chkSaveToFile;
    QPushButton *m_cmdPriview, *m_cmdPrint, *m_cmdCancel;
    QToolButton* m_cmdHelp;
};

}  // namespace lossdesk
