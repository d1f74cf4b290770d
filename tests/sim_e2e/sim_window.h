#pragma once

#include "comm_control/qt_comm_control.h"
#include "support/recording_message_boxes.h"
#include "support/sim_sensor.h"
#include "support/widget_text.h"
#include "ui/frm_main.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace tlx::test {

inline const QString ClosedPortMessage = QStringLiteral("打开串口出错，请确定串口是否已被占用");

// Runs the event loop until done() holds or the time is up, sleeping between events rather than
// polling, so the CPU figures measured around it are the window's own.
template <typename Done> bool waitUntil(Done done, int timeoutMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    while (!done() && timeout.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// Runs the event loop for the given time.
inline void runEventLoop(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The real window over the real serial port, the simulated sensor as COM1 at 9600 baud in a
// program folder of its own.
class SimWindow {
public:
    QTemporaryDir dir;
    SimSensor sensor;
    std::unique_ptr<QtCommControl> port;
    RecordingMessageBoxes boxes;
    std::unique_ptr<FrmMain> window;

    bool start(const QStringList& simOptions) {
        QFile file(dir.filePath(QStringLiteral("comm.set")));
        if (!file.open(QIODevice::WriteOnly) || file.write("1,9600\r\n") != 8)
            return false;
        file.close();
        QDir(dir.path()).mkpath(QStringLiteral("ports"));
        if (!sensor.start(linkPath(), simOptions))
            return false;
        port = std::make_unique<QtCommControl>(dir.path());
        window = std::make_unique<FrmMain>(*port, boxes, dir.path());
        window->load();
        return port->PortOpen();
    }

    QString linkPath() const { return dir.filePath(QStringLiteral("ports/com1")); }

    QString text(const QString& name) const { return widgetText(window->control(name)); }
    void setText(const QString& name, const QString& value) {
        qobject_cast<QLineEdit*>(window->control(name))->setText(value);
    }
    void click(const QString& name) { qobject_cast<QPushButton*>(window->control(name))->click(); }

    // lblCounter: the ticks that got past the gate, 1 right after Loop.
    int ticks() const { return text(QStringLiteral("lblCounter")).toInt(); }
    // lblErrCounter: the port events, 1 right after Loop.
    int events() const { return text(QStringLiteral("lblErrCounter")).toInt(); }

    void loop(int intervalMs) {
        setText(QStringLiteral("txtTimerSet"), QString::number(intervalMs));
        click(QStringLiteral("cmdOneM"));
    }
};

} // namespace tlx::test
