/*
 * Sends one sealed request, gathers every byte that comes back until the time is up, a stop is
 * asked for or, if so wanted, the reply is whole, and then sorts the bytes into echo, reply and
 * rest.
 */
#include "cli/line_probe.h"

#include "modbus/reply_match.h"
#include "platform/signal_watch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace tlx::cli {
namespace {

// What came back besides the echo of the request.
QByteArray afterEcho(const QByteArray& received, const QByteArray& frame) {
    // An incomplete or damaged echo is not cut off; its bytes stay in the result.
    return received.startsWith(frame) ? received.mid(frame.size()) : received;
}

} // namespace

ProbeResult probe(line::Line& line, const protocol::Request& request,
                  std::chrono::milliseconds listen, Listening listening) {
    line.dropInput();
    const QByteArray frame = protocol::toBytes(protocol::sealFrame(request.body()));
    QByteArray received;
    ProbeResult result;
    QEventLoop loop;
    QElapsedTimer clock;
    const auto reading = QObject::connect(&line, &line::Line::readyRead, &loop, [&] {
        received += line.readAll();
        // A reply may arrive in pieces, so everything gathered so far is matched again each time.
        // Once took is set, later bytes are only collected.
        if (result.took || modbus::matchReply(request, afterEcho(received, frame)).kind !=
                               modbus::ReplyKind::Reply)
            return;
        result.took = std::chrono::microseconds(clock.nsecsElapsed() / 1000);
        if (listening == Listening::UntilReply)
            loop.quit();
    });
    QTimer::singleShot(listen, &loop, &QEventLoop::quit);
    platform::onStop(&loop, [&loop] { loop.quit(); });
    clock.start();
    line.write(frame);
    loop.exec();
    QObject::disconnect(reading);
    // Picks up bytes that arrived after the last readyRead was handled.
    received += line.readAll();
    line.settle();

    result.echo = received.startsWith(frame);
    const QByteArray rest = afterEcho(received, frame);
    const modbus::ReplyMatch match = modbus::matchReply(request, rest);
    result.reply =
        match.kind == modbus::ReplyKind::Reply || match.kind == modbus::ReplyKind::Exception;
    if (match.kind == modbus::ReplyKind::Exception)
        result.exceptionCode = match.exceptionCode;
    if (!result.reply)
        result.other = rest;
    return result;
}

} // namespace tlx::cli
