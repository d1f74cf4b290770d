/*
 * Writes the settings into a temporary folder, then builds the port and the window on that folder
 * and loads it. The other methods reach widgets by name, so start() must have succeeded first.
 */
#pragma once

#include "sim_window.h"

namespace tlx::test {

// The real window with COM1 a ports/com1 file naming a URL, in a program folder of its own.
struct NetWindow {
    // Members are destroyed in reverse order: the window goes before the port and boxes it was
    // given, the folder last.
    QTemporaryDir dir;
    RecordingMessageBoxes boxes;
    std::unique_ptr<QtCommControl> port;
    std::unique_ptr<FrmMain> window;

    bool start(const QString& url) {
        QDir(dir.path()).mkpath(QStringLiteral("ports"));
        QFile comm(dir.filePath(QStringLiteral("comm.set")));
        QFile entry(dir.filePath(QStringLiteral("ports/com1")));
        if (!comm.open(QIODevice::WriteOnly) || comm.write("1,9600\r\n") != 8 ||
            !entry.open(QIODevice::WriteOnly) || entry.write((url + "\n").toUtf8()) <= 0)
            return false;
        // Closing flushes the buffered text to disk before the port and window are built on the
        // folder.
        comm.close();
        entry.close();
        port = std::make_unique<QtCommControl>(dir.path());
        window = std::make_unique<FrmMain>(*port, boxes, dir.path());
        window->load();
        // True does not mean the port opened.
        return true;
    }

    QString text(const char* name) const {
        return widgetText(window->control(QString::fromLatin1(name)));
    }
    void setText(const char* name, const QString& value) {
        qobject_cast<QLineEdit*>(window->control(QString::fromLatin1(name)))->setText(value);
    }
    void click(const char* name) {
        qobject_cast<QPushButton*>(window->control(QString::fromLatin1(name)))->click();
    }
    bool shows(const char* name, const QString& value) {
        // Runs the event loop while waiting; false after 3 s without a match.
        return waitUntil([&] { return text(name) == value; }, 3000);
    }
};

} // namespace tlx::test
