#pragma once

#include "comm_control/comm_control.h"

#include <QStringList>

namespace tlx::test {

// Records the port operations in order, as "Name=value" for a set and "Name?" for a read. The
// window also sets InputMode, InputLen and SThreshold, which the real adapter ignores: they are
// not recorded, so that no test depends on them.
class FakeCommControl : public CommControl {
public:
    mutable QStringList ops;
    bool openable = true;
    bool open = false;
    bool closable = true;
    QString failure = QStringLiteral("无此端口");
    QByteArray buffer;
    QList<QByteArray> written;
    qint16 number = 1;
    QString settings;
    qint16 threshold = 0;
    qint16 event = CommEvNone;

    void setCommPort(qint16 n) override {
        ops << QStringLiteral("CommPort=%1").arg(n);
        if (!open)
            number = n;
    }
    qint16 CommPort() const override {
        ops << QStringLiteral("CommPort?");
        return number;
    }
    void setSettings(const QString& s) override {
        ops << QStringLiteral("Settings=") + s;
        settings = s;
    }
    QString Settings() const override { return settings; }
    bool PortOpen() const override {
        ops << QStringLiteral("PortOpen?");
        return open;
    }
    bool setPortOpen(bool wanted) override {
        ops << QStringLiteral("PortOpen=%1").arg(wanted ? "true" : "false");
        if (wanted && openable)
            open = true;
        if (!wanted && closable)
            open = false;
        return open == wanted;
    }
    QString openFailure() const override { return open ? QString() : failure; }
    void setInputMode(int) override {}
    void setInputLen(int) override {}
    void setInBufferCount(int c) override {
        ops << QStringLiteral("InBufferCount=%1").arg(c);
        buffer.clear();
    }
    void setOutBufferCount(int c) override { ops << QStringLiteral("OutBufferCount=%1").arg(c); }
    void setSThreshold(int) override {}
    void setRThreshold(qint16 c) override {
        ops << QStringLiteral("RThreshold=%1").arg(c);
        threshold = c;
    }
    qint16 RThreshold() const override { return threshold; }
    bool Output(const QByteArray& bytes) override {
        ops << QStringLiteral("Output=") + QString::fromLatin1(bytes.toHex(' ').toUpper());
        if (!open)
            return false;
        written << bytes;
        return true;
    }
    QByteArray Input() override {
        ops << QStringLiteral("Input");
        QByteArray all = buffer;
        buffer.clear();
        return all;
    }
    qint16 CommEvent() const override {
        ops << QStringLiteral("CommEvent?");
        return event;
    }

    // Bytes from the far end: raise the receive event once the threshold is reached.
    void arrive(const QByteArray& bytes) {
        buffer += bytes;
        if (threshold > 0 && buffer.size() >= threshold) {
            event = CommEvReceive;
            raiseOnComm();
        }
    }
    void raiseEvent(qint16 code) {
        event = code;
        raiseOnComm();
    }
};

} // namespace tlx::test
