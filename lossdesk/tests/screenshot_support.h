// Pictures of windows for the screenshot tests: under a real X server (the xcb platform, as the
// ctest entries *.UnderXvfb run them with xvfb-run) grabbed from the screen, on the offscreen
// platform from the window itself. Each is kept in the build tree as
// screenshots/<name>-<platform>.png for the developer to look at.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdio>

namespace lossdesktest {

// The window as the screen shows it; `origin` receives where its client area lies in the picture.
inline QImage Grab(QWidget& window, const QString& name, QPoint* origin = nullptr) {
    const bool xcb = QGuiApplication::platformName() == QLatin1String("xcb");
    QImage image;
    if (xcb) {
        const QRect frame = window.frameGeometry();
        image = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
        if (origin) *origin = window.geometry().topLeft() - frame.topLeft();
    } else {
        image = window.grab().toImage();
        if (origin) *origin = QPoint();
    }
    const QString dir = QDir(QString::fromLocal8Bit(qgetenv("OLTS_BUILD_DIR"))).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(name, QGuiApplication::platformName()));
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    std::printf("screenshot: %s\n", file.toLocal8Bit().constData());
    return image;
}

}  // namespace lossdesktest
