// A heading over a group of controls (the maker's XSeparatorFrame): its caption followed by an
// etched line to the right edge.
#pragma once

#include <QString>
#include <QWidget>

namespace ui {

class SeparatorFrame : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "XSeparatorFrame")
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit SeparatorFrame(const QString& caption = QString(), QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_caption;
};

}  // namespace ui
