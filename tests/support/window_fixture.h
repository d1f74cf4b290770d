/*
 * Builds a real FrmMain on recording doubles, so that a test fills entries and clicks buttons by
 * name, then looks at the frames in port and the texts in boxes. The constructor writes comm.set
 * before it creates the window, and calls load() last, unless told not to.
 */
#pragma once

#include "support/fake_comm_control.h"
#include "support/recording_message_boxes.h"
#include "support/widget_text.h"
#include "ui/frm_main.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace tlx::test {

// The window over a fake port, a recorder of message boxes and a program folder of its own.
struct WindowFixture {
    QTemporaryDir dir;
    FakeCommControl port;
    RecordingMessageBoxes boxes;
    // Declared last and so destroyed first, while the port, boxes and folder it was built on still
    // exist.
    std::unique_ptr<FrmMain> window;

    explicit WindowFixture(const QByteArray& commSet = "1,9600\r\n", bool load = true) {
        // A null array leaves the folder without comm.set; an empty array that is not null creates
        // an empty file.
        if (!commSet.isNull()) {
            QFile file(commPath());
            file.open(QIODevice::WriteOnly);
            file.write(commSet);
        }
        window = std::make_unique<FrmMain>(port, boxes, dir.path());
        if (load)
            window->load();
    }

    QString commPath() const { return dir.filePath(QStringLiteral("comm.set")); }

    template <typename T> T* get(const QString& name) const {
        return qobject_cast<T*>(window->control(name));
    }
    QString text(const QString& name) const { return widgetText(window->control(name)); }
    void setText(const QString& name, const QString& value) {
        get<QLineEdit>(name)->setText(value);
    }
    void click(const QString& name) { get<QPushButton>(name)->click(); }

    // Frames written since the last call, as hex text.
    QStringList sent() {
        QStringList frames;
        for (const QByteArray& f : port.written)
            frames << QString::fromLatin1(f.toHex(' ').toUpper());
        port.written.clear();
        return frames;
    }
};

} // namespace tlx::test
