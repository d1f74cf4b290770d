#pragma once

#include "line/mbap.h"

#include <QByteArray>

#include <memory>

namespace tlx::line {

enum class Transport;

// What travels on a line's device for the RTU frames above it. Both sides of the line (the
// window's adapter and the strict engine) speak RTU frames, station and CRC included, whatever
// the transport.
class Framing {
public:
    virtual ~Framing() = default;

    // The bytes to write for one RTU request frame.
    virtual QByteArray wrap(const QByteArray& rtuFrame) = 0;
    // The RTU bytes in what was read; bytes that belong to no request still awaited are dropped.
    virtual QByteArray unwrap(const QByteArray& bytes) = 0;
    // A new connection: nothing half-read is kept.
    virtual void reset() = 0;
    // Whether the stream lost its step for good: only a new connection reads it again.
    virtual bool outOfStep() const { return false; }
    // Whether a late reply to an earlier request is dropped here rather than passed on.
    virtual bool dropsLateReplies() const = 0;
};

// Serial lines and serial device servers: the RTU bytes as they are.
class RtuFraming final : public Framing {
public:
    QByteArray wrap(const QByteArray& rtuFrame) override { return rtuFrame; }
    QByteArray unwrap(const QByteArray& bytes) override { return bytes; }
    void reset() override {}
    bool dropsLateReplies() const override { return false; }
};

// Modbus TCP: each request gets the next transaction id; only the reply with the id of the last
// request is passed on, as an RTU frame, so that a late reply to an earlier request is never
// taken for the current one's.
class MbapFraming final : public Framing {
public:
    QByteArray wrap(const QByteArray& rtuFrame) override;
    QByteArray unwrap(const QByteArray& bytes) override;
    void reset() override;
    bool outOfStep() const override { return stream_.broken(); }
    bool dropsLateReplies() const override { return true; }

    quint16 lastTransaction() const { return transaction_; }

private:
    AduStream stream_;
    quint16 transaction_ = 0;
    bool awaiting_ = false;
};

std::unique_ptr<Framing> framingFor(Transport transport);

} // namespace tlx::line
