/*
 * Lays out the about panel and its OK button, then fills, translates and dates the texts while
 * still in the constructor. The loading steps run in a fixed order, each with its own catch, so
 * that one failure costs only its own step. A missing application context is allowed: the title
 * then gets an empty name and the translation is skipped.
 */
#include "frmAbout.h"

#include <QDate>
#include <QPushButton>

#include "CAppContext.h"
#include "CLog.h"
#include "ModGlobal.h"
#include "ModMain.h"
#include "XAbout.h"
#include "common/CTranslator.h"
#include "ui/ole_color.h"

using ui::TwipsToPixels;

frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner), m_about(new XAbout(this)), m_close(new QPushButton(QStringLiteral("OK"), this)) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    m_about->setObjectName(QStringLiteral("aAppAbout"));
    m_about->setGeometry(TwipsToPixels(30), TwipsToPixels(30), TwipsToPixels(9930), TwipsToPixels(7470));
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_close->setGeometry(TwipsToPixels(8595), TwipsToPixels(7590), TwipsToPixels(1350), TwipsToPixels(525));
    m_close->setDefault(true);
    // The panel's and button's extents plus a margin: 30 + 9930 + 60 = 10020 twips wide and 7590 +
    // 525 + 120 = 8235 high.
    setFixedSize(TwipsToPixels(30 + 9930 + 60), TwipsToPixels(7590 + 525 + 120));
    connect(m_close, &QPushButton::clicked, this, [this] {
        // An exception must not leave a slot and pass through Qt's event loop.
        try {
            close();
        } catch (...) {
        }
    });
    Form_Load();
}

QList<QObject*> frmAbout::Controls() const { return {m_about, m_close}; }

QString frmAbout::CopyrightOfYear(QString text, int year) {
    return text.replace(QStringLiteral("%1%"), QString::number(year));
}

void frmAbout::Form_Load() {
    CAppContext* context = GlobalContext();
    const auto step = [context](auto&& f) {
        try {
            f();
        } catch (...) {
            // Called inside the catch block, while the exception is still current; without a
            // context or log the failure is dropped.
            if (context && context->AppLog) context->AppLog->LogError2(QStringLiteral("frmAbout::Form_Load"), QString());
        }
    };
    step([&] { m_about->UpdateInfoFields(); });
    step([&] { setWindowTitle(ModGlobal::TranslateText(QStringLiteral("About - %1%"), context ? context->AppTitle : QString())); });
    step([&] {
        if (context && context->Translator) context->Translator->TranslateControls(Controls(), QStringLiteral("frmAbout"), QString());
    });
    step([&] {
        if (context && context->Translator)
            context->Translator->TranslateControls(m_about->XControls(), QStringLiteral("XAbout"), QString());
    });
    // Runs last, so that the year goes into the text the translation steps leave behind.
    step([&] {
        m_about->SetCopyright(CopyrightOfYear(m_about->Copyright(), QDate::currentDate().year()));
    });
}
