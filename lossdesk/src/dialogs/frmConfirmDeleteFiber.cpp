/*
 * Builds a modal yes/no question in a fixed layout and records the answer in Cancelled. The caller
 * reads that field after the dialog has closed. The check box works apart from the answer: it
 * writes to the shell as soon as it is clicked.
 */
#include "dialogs/frmConfirmDeleteFiber.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "ModGlobal.h"
#include "data/ResultsShell.h"
#include "ui/ole_color.h"

namespace lossdesk {
namespace {

// A white question mark on a dark green disc.
QPixmap QuestionIcon() {
    QPixmap pixmap(32, 32);
    // A new pixmap has undefined contents, so the corners outside the disc must be cleared before
    // painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 100, 0));
    painter.drawEllipse(QRectF(1, 1, 30, 30));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("?"));
    return pixmap;
}

// Converts each value by itself. At 15 twips to the pixel (96 dpi) the image's 480 by 480 becomes
// 32 by 32, the size of the drawn icon.
QRect Twips(int left, int top, int width, int height) {
    return {ui::TwipsToPixels(left), ui::TwipsToPixels(top), ui::TwipsToPixels(width), ui::TwipsToPixels(height)};
}

}  // namespace

frmConfirmDeleteFiber::frmConfirmDeleteFiber(ResultsShell& shell, QWidget* parent) : QDialog(parent), m_shell(shell) {
    setObjectName(QStringLiteral("frmConfirmDeleteFiber"));
    setModal(true);
    setFont(QFont(QStringLiteral("Tahoma"), font().pointSize()));
    setFixedSize(ui::TwipsToPixels(7110), ui::TwipsToPixels(1710));
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(QuestionIcon());
    image->setGeometry(Twips(150, 120, 480, 480));
    auto* info = new QLabel(QStringLiteral("Are you sure that you want to delete the current fiber selection?"), this);
    info->setObjectName(QStringLiteral("lblInfo"));
    info->setWordWrap(true);
    info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info->setGeometry(Twips(900, 120, 6105, 855));
    m_yes = new QPushButton(QStringLiteral("&Yes"), this);
    m_yes->setObjectName(QStringLiteral("cmdYes"));
    m_yes->setGeometry(Twips(4440, 1110, 1245, 525));
    m_no = new QPushButton(QStringLiteral("&No"), this);
    m_no->setObjectName(QStringLiteral("cmdNo"));
    m_no->setGeometry(Twips(5775, 1110, 1245, 525));
    // Enter pressed without choosing a button answers No, so a fibre is not deleted by a stray
    // key.
    m_no->setDefault(true);
    m_dontShow = new QCheckBox(QStringLiteral("&Do not show this message again"), this);
    m_dontShow->setObjectName(QStringLiteral("chkDontShow"));
    m_dontShow->setGeometry(Twips(180, 1200, 4155, 330));

    Cancelled = true;
    setWindowTitle(ModGlobal::Texts().WarningTitlePrefix + m_shell.AppTitle());
    // Comes after the controls have their names and English texts, since the translation works on
    // the finished window.
    m_shell.TranslateControls(this, QStringLiteral("frmConfirmDeleteFiber"));

    // The setting changes at once and stays changed even if the question is then answered with No.
    // Ticked stores false, unticked stores true again.
    connect(m_dontShow, &QCheckBox::clicked, this, [this] {
        m_shell.SetConfirmDeleteFiber(m_dontShow->checkState() == Qt::Unchecked);
    });
    connect(m_yes, &QPushButton::clicked, this, [this] {
        // Set before accept, so that the field is right by the time exec returns. No, Escape and
        // the close box leave it true.
        Cancelled = false;
        accept();
    });
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace lossdesk
