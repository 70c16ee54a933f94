// The settings dialog's Threshold tab with three sets, as the screen shows it: under a real X
// server (the ctest entry SetupScreenshot.UnderXvfb runs this program with xvfb-run and the xcb
// platform) the picture is grabbed from the screen; on the offscreen platform from the window.
// The picture is kept in the build tree (screenshots/setup-threshold-tab-<platform>.png) for the
// developer to look at; the test checks what must hold in it: the current set's row is blue,
// the tabs switched off in stand-alone mode are disabled, no caption is wider than its button.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPrintPreviewDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "data/CAppThreshold.h"
#include "data/CThreshold.h"
#include "fake_setup_shell.h"
#include "lossdesk_test_support.h"
#include "report/FormatworksObjects.h"
#include "report/frmPrint.h"
#include "screenshot_support.h"
#include "setup/FrmThresholdName.h"
#include "setup/frmSetup.h"
#include "setup/ucThresholdManager.h"
#include "uitest/modal.h"

namespace {

using namespace lossdesktest;

// No caption is wider than its button on the visible pages of `window`.
void ExpectCaptionsFit(QWidget& window) {
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window) || button->text().isEmpty()) continue;
        bool shown = true;
        for (const QWidget* w = button->parentWidget(); w && w != &window; w = w->parentWidget())
            if (!w->isVisible()) shown = false;
        if (!shown) continue;
        EXPECT_LE(button->sizeHint().width(), button->width())
            << window.objectName().toStdString() << ": " << button->objectName().toStdString() << " \""
            << button->text().toStdString() << "\"";
    }
}

// Pixels of a clear blue (the current set's text colour, anti-aliased) inside `rect`.
int BluePixels(const QImage& image, const QRect& rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (!image.rect().contains(x, y)) continue;
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 160 && c.red() < 90 && c.green() < 90) ++count;
        }
    return count;
}

TEST(SetupScreenshot, ThresholdTabWithThreeSets) {
    EnsureApartment();
    FakeSetupShell shell;
    shell.shell.offline = true;
    shell.lastSetupTab = QStringLiteral("Threshold");
    lossdesk::CAppThreshold& sets = shell.Sets();
    for (const char* name : {"Acceptance 2024", "Backbone long haul", "Customer C"}) {
        lossdesk::CThreshold& set = sets.Add(QString(), QString::fromLatin1(name), QString(), true);
        for (double w : {1.31e-6, 1.55e-6}) {
            ComPtr<IThresholdValues> item;
            set.Threshold()->NewWavelengthThreshold(&item);
            item->put_Wavelength(w);
            item->put_InsertionLoss(0.5);
            item->put_Orl(1e-4);
            item->put_Power(1e-3);
        }
    }
    sets.SetCurrentNoAction(&sets.Item(3));   // "Backbone long haul"

    lossdesk::frmSetup dialog(shell);
    dialog.BeforeLoadConfig();
    dialog.LoadConfig();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget* list = dialog.ThresholdManager()->ListViewCollThreshold();
    // The first set selected, so the current one shows its colour on the plain background too.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    QTest::qWait(200);

    QPoint origin;   // where the dialog's client area lies in the picture
    const QImage image = Grab(dialog, QStringLiteral("setup-threshold-tab"), &origin);
    ASSERT_FALSE(image.isNull());

    // The current set's row is blue; the others are not.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QRect row = list->visualItemRect(list->topLevelItem(i));
        row.moveTopLeft(list->viewport()->mapTo(&dialog, row.topLeft()) + origin);
        const bool current = list->topLevelItem(i)->text(0) == QStringLiteral("Backbone long haul");
        if (current)
            EXPECT_GT(BluePixels(image, row), 20) << "row " << i;
        else
            EXPECT_EQ(BluePixels(image, row), 0) << "row " << i;
    }

    // Stand-alone mode: the instrument tabs are switched off and drawn so.
    QTabWidget* tabs = dialog.SSActiveTabsSetup();
    EXPECT_EQ(tabs->currentIndex(), dialog.TabIndex(QStringLiteral("Threshold")));
    for (const char* key : {"Bisweep", "Power Meter", "Preferences", "Compatibility"}) {
        const int index = dialog.TabIndex(QString::fromLatin1(key));
        EXPECT_FALSE(tabs->isTabEnabled(index)) << key;
        EXPECT_FALSE(tabs->tabBar()->isTabEnabled(index)) << key;
    }

    // No caption overflows its button, nor a tab its tab.
    ExpectCaptionsFit(dialog);
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect rect = tabs->tabBar()->tabRect(i);
        EXPECT_LE(tabs->tabBar()->fontMetrics().horizontalAdvance(tabs->tabText(i)), rect.width()) << i;
    }
}

TEST(SetupScreenshot, TheOtherWindows) {
    EnsureApartment();
    FakeSetupShell shell;
    shell.shell.offline = false;   // the instrument tabs on
    {
        lossdesk::frmSetup dialog(shell);
        dialog.BeforeLoadConfig();
        dialog.LoadConfig();
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        for (const char* key : {"General", "Bisweep", "Power Meter", "Preferences", "Compatibility", "Results"}) {
            dialog.SSActiveTabsSetup()->setCurrentIndex(dialog.TabIndex(QString::fromLatin1(key)));
            QTest::qWait(50);
            Grab(dialog, QStringLiteral("setup-") + QString::fromLatin1(key).toLower().remove(u' '));
            ExpectCaptionsFit(dialog);
        }
    }
    {
        lossdesk::FormatworksObjects objects;
        QDir(shell.Config().ReportPath()).mkpath(QStringLiteral("images"));
        shell.Config().SetLogoFileName(QDir(shell.Config().ReportPath()).filePath(QStringLiteral("images/logo_quorvel.gif")));
        lossdesk::frmPrint first(shell, objects);   // writes the default logo
        lossdesk::frmPrint dialog(shell, objects);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(50);
        Grab(dialog, QStringLiteral("report-dialog"));
        ExpectCaptionsFit(dialog);
    }
    {
        lossdesk::FrmThresholdName dialog(shell);
        dialog.Setup(lossdesk::FrmThresholdName::kModeNew, QString(), &shell.Sets());
        uitest::WhenModal<lossdesk::FrmThresholdName>([](lossdesk::FrmThresholdName* d) {
            QTest::qWait(50);
            Grab(*d, QStringLiteral("threshold-name"));
            ExpectCaptionsFit(*d);
            d->CancelButton()->click();
        });
        dialog.exec();
    }
}

// The report's save dialog, and a preview of a report of many pages: the progress over the
// report dialog while the pages are painted, then the preview.
TEST(SetupScreenshot, TheReportsSaveDialogAndPreview) {
    EnsureApartment();
    FakeSetupShell shell;
    shell.shell.workFile = QStringLiteral("/data/Sample Cable.olts");
    shell.documentCable = NewCable();
    for (int i = 0; i < 120; ++i) {
        Record r{1.31e-6, 0};
        r.loss = true;
        r.emitted = 1e-3;
        r.received = 4.5e-4;
        r.offset = 0.98;
        shell.documentCable->AddFiberTest(
            NewFiber(QStringLiteral("Fiber%1").arg(i, 3, 10, QLatin1Char('0')), ETYPE_BISWEEP_TEST, {r}).Get());
    }
    lossdesk::FormatworksObjects objects;
    QDir(shell.Config().ReportPath()).mkpath(QStringLiteral("images"));
    QFile::copy(QDir(QString::fromLocal8Bit(qgetenv("OLTS_SOURCE_DIR"))).filePath(QStringLiteral("lossdesk/report/OLTS Report.xsl")),
                QDir(shell.Config().ReportPath()).filePath(QStringLiteral("OLTS Report.xsl")));
    lossdesk::frmPrint dialog(shell, objects);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    dialog.chkSaveToFile()->click();
    uitest::WhenModal<QFileDialog>([](QFileDialog* d) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        QTest::qWait(100);
        Grab(*d, QStringLiteral("report-save-dialog"));
        d->reject();
    });
    dialog.cmdPrint()->click();
    dialog.chkSaveToFile()->click();

    bool progressSeen = false;
    uitest::WhenModal<QProgressDialog>([&](QProgressDialog* progress) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(progress));
        QTest::qWait(100);
        progressSeen = true;
        Grab(*progress, QStringLiteral("report-preview-progress"));
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {   // the progress over the dialog
            const QString file = QDir(QString::fromLocal8Bit(qgetenv("OLTS_BUILD_DIR")))
                                     .filePath(QStringLiteral("screenshots/report-preview-progress-screen-xcb.png"));
            EXPECT_TRUE(progress->screen()->grabWindow(0).save(file));
            std::printf("screenshot: %s\n", file.toLocal8Bit().constData());
        }
        uitest::WhenModal<QPrintPreviewDialog>([](QPrintPreviewDialog* preview) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(preview));
            QTest::qWait(300);
            Grab(*preview, QStringLiteral("report-preview"));
            preview->reject();
        }, 100000);
    }, 100000);
    dialog.cmdPriview()->click();
    EXPECT_TRUE(progressSeen);
    EXPECT_TRUE(shell.shell.messages.empty());
}

}  // namespace
