/*
 * Sends one sealed frame and gathers whatever arrives until the window closes or a stop is asked
 * for, then sorts the bytes into echo, reply and the rest. Nothing is judged while bytes still
 * come in.
 */
#include "cli/line_probe.h"

#include "modbus/reply_match.h"
#include "platform/signal_watch.h"

#include <QEventLoop>
#include <QTimer>

namespace tlx::cli {

ProbeResult probe(line::Line& line, const protocol::Request& request,
                  std::chrono::milliseconds listen) {
    line.dropInput();
    const QByteArray frame = protocol::toBytes(protocol::sealFrame(request.body()));
    QByteArray received;
    QEventLoop loop;
    const auto reading =
        QObject::connect(&line, &line::Line::readyRead, &loop, [&] { received += line.readAll(); });
    QTimer::singleShot(listen, &loop, &QEventLoop::quit);
    platform::onStop(&loop, [&loop] { loop.quit(); });
    line.write(frame);
    loop.exec();
    QObject::disconnect(reading);
    // Takes up bytes that arrived since the last readyRead was handled.
    received += line.readAll();
    line.settle();

    ProbeResult result;
    result.echo = received.startsWith(frame);
    // Matching starts after the echo: 8 bytes sent and 15 received, the first 8 alike, leave 7.
    const QByteArray rest = result.echo ? received.mid(frame.size()) : received;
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
