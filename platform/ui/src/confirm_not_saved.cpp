/*
 * Asks whether to save a modified document and reports the choice as a number. The constructor
 * builds the window and connects each button to a handler that stores its answer and ends the
 * dialog. Show runs the dialog modally and returns the stored answer once exec() is over.
 */
#include "ui/confirm_not_saved.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ui {

ConfirmNotSaved::ConfirmNotSaved(QWidget* parent)
    : QDialog(parent),
      m_message(new QLabel(QStringLiteral("The document has been modified.\nDo you want to save your changes?"), this)),
      m_save(new QPushButton(QStringLiteral("&Save"), this)),
      m_dontSave(new QPushButton(QStringLiteral("&Don't Save"), this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(QStringLiteral("Unsaved Changes"));
    m_message->setObjectName(QStringLiteral("lblMessage"));
    m_save->setObjectName(QStringLiteral("cmdSave"));
    m_dontSave->setObjectName(QStringLiteral("cmdDontSave"));
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(size, size));
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(m_message, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {m_save, m_dontSave, m_cancel}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    m_save->setDefault(true);
    // Save and Don't Save both accept the dialog, so the result of exec() cannot tell them apart;
    // m_answer does.
    connect(m_save, &QPushButton::clicked, this, [this] { m_answer = AnswerSave, accept(); });
    connect(m_dontSave, &QPushButton::clicked, this, [this] { m_answer = AnswerDontSave, accept(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_answer = AnswerCancel, reject(); });
}

QList<QObject*> ConfirmNotSaved::XControls() { return {m_message, m_save, m_dontSave, m_cancel}; }

int ConfirmNotSaved::Show(QWidget* owner) {
    // Changing the parent replaces the window flags, so they are passed along; without Qt::Dialog
    // the widget could end up embedded in the owner.
    if (owner) setParent(owner, windowFlags() | Qt::Dialog);
    setWindowModality(Qt::ApplicationModal);
    // Resetting here also keeps a dialog that is shown again from returning its earlier answer.
    m_answer = AnswerCancel;   // closing the window is Cancel
    exec();
    return m_answer;
}

}  // namespace ui
