// The two programs of the start-up benchmark, each writing "painted" to its standard output once
// its window has been painted for the first time:
//   first-paint-lossdesk <file>   Lossdesk itself (its whole start: context, settings, the file
//                                 opened into the results view), watched for the main window
//   first-paint-qt                a minimal Qt Widgets program with one 800 x 600 window
// Each ends at once after saying so; the benchmark times from its start to that line.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <cstdlib>

#ifdef FIRST_PAINT_LOSSDESK
#include "ProgramMain.h"
#endif

namespace {

[[noreturn]] void SayPainted() {
    static const char line[] = "painted\n";
    (void)!::write(STDOUT_FILENO, line, sizeof line - 1);
    std::_Exit(0);
}

// Says "painted" once the paint of the top-level window named `name` is over.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QString name) : m_name(std::move(name)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->objectName() == m_name) QTimer::singleShot(0, [] { SayPainted(); });
        }
        return false;
    }

private:
    QString m_name;
};

}  // namespace

int main(int argc, char** argv) {
#ifdef FIRST_PAINT_LOSSDESK
    return LossdeskMain(argc, argv, [] { qApp->installEventFilter(new PaintWatch(QStringLiteral("frmMain"))); });
#else
    QApplication app(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    window.resize(800, 600);
    struct Painter : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                QPainter painter(static_cast<QWidget*>(watched));
                painter.fillRect(static_cast<QWidget*>(watched)->rect(), Qt::white);
                painter.drawText(20, 40, QStringLiteral("800 x 600"));
            }
            return false;
        }
    } painter;
    window.installEventFilter(&painter);
    app.installEventFilter(new PaintWatch(QStringLiteral("window")));
    window.show();
    return QApplication::exec();
#endif
}
