#pragma once

#include "comm_control/qt_comm_control.h"
#include "protocol/frame.h"

#include <chrono>

namespace tlx::bench {

// The real QSerialPort adapter, counting the requests written and the data replies read.
class InstrumentedPort : public QtCommControl {
public:
    using QtCommControl::QtCommControl;

    bool Output(const QByteArray& bytes) override {
        ++written;
        const bool accepted = QtCommControl::Output(bytes);
        outputReturnedAt = std::chrono::steady_clock::now();
        return accepted;
    }

    QByteArray Input() override {
        const QByteArray bytes = QtCommControl::Input();
        lastReplyWasData = isDataReply(bytes);
        if (lastReplyWasData)
            ++dataReplies;
        return bytes;
    }

    std::chrono::steady_clock::time_point outputReturnedAt;
    long written = 0;
    long dataReplies = 0;
    bool lastReplyWasData = false;

private:
    // A whole reply to "read 3 registers from address 1" with a good CRC.
    static bool isDataReply(const QByteArray& bytes) {
        if (bytes.size() != 11 || !bytes.startsWith(QByteArray::fromHex("010306")))
            return false;
        const auto* data = reinterpret_cast<const quint8*>(bytes.constData());
        const quint16 crc = protocol::crc16Modbus(data, 9);
        return data[9] == (crc & 0xFF) && data[10] == (crc >> 8);
    }
};

} // namespace tlx::bench
