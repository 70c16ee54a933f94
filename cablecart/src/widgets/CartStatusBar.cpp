/*
 * Builds the row of framed panels and fills each with a picture label and a text label. A panel
 * keeps its text and picture key beside the labels, so that callers can read back what they set.
 */
#include "widgets/CartStatusBar.h"

#include <QHBoxLayout>
#include <QLabel>

StatusPanel::StatusPanel(QWidget* parent) : QFrame(parent), m_picture(new QLabel(this)), m_label(new QLabel(this)) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 1, 3, 1);
    layout->setSpacing(4);
    layout->addWidget(m_picture);
    layout->addWidget(m_label, 1);
    m_picture->hide();
    m_label->setTextFormat(Qt::PlainText);
}

void StatusPanel::SetText(const QString& text) {
    m_text = text;
    m_label->setText(text);
}

void StatusPanel::SetPicture(const QString& key, const QPixmap& picture) {
    m_pictureKey = key;
    m_picture->setPixmap(picture);
    // A null picture hides its label, and the text then starts at the left edge.
    m_picture->setVisible(!picture.isNull());
}

CartStatusBar::CartStatusBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (const char* key : {"main", "progress", "connection"}) {
        auto* panel = new StatusPanel(this);
        panel->setObjectName(QString::fromLatin1(key));
        m_panels.insert(QString::fromLatin1(key), panel);
        // The size is 1 just after the first insert, so "main" alone gets the stretch and takes
        // the spare width.
        layout->addWidget(panel, m_panels.size() == 1 ? 1 : 0);
    }
    m_panels["progress"]->setFixedWidth(160);
    m_panels["connection"]->setMinimumWidth(170);
    setFixedHeight(26);
}
