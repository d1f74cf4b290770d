#include "bus.h"

#include <algorithm>

namespace tlx::sim {

QByteArray Bus::answer(const QByteArray& request, int lineBaud, Faults& faults) {
    std::vector<QByteArray> replies;
    for (Attached& sensor : sensors_) {
        if (silent_.contains(sensor.slave.address()))
            continue;
        QByteArray reply = sensor.slave.answer(request);
        if (reply.isEmpty())
            continue;
        if (sensor.baud > 0 && lineBaud > 0 && sensor.baud != lineBaud) {
            // Bits at another rate read as other bytes, more or fewer of them.
            const auto count = std::max<qsizetype>(1, reply.size() * lineBaud / sensor.baud);
            reply = faults.noise(static_cast<int>(count));
        }
        replies.push_back(reply);
    }
    if (replies.empty())
        return {};
    if (replies.size() == 1)
        return replies.front();
    return collide(replies);
}

QByteArray collide(const std::vector<QByteArray>& replies) {
    qsizetype length = 0;
    for (const QByteArray& reply : replies)
        length = std::max(length, reply.size());
    QByteArray line(length, '\xFF');
    for (const QByteArray& reply : replies)
        for (qsizetype i = 0; i < reply.size(); ++i)
            line[i] = static_cast<char>(line[i] & reply[i]);
    // Equal replies would add up to a valid frame; real senders never start in step.
    if (hasValidCrc(line))
        line[line.size() - 1] = static_cast<char>(line[line.size() - 1] ^ 0x5A);
    return line;
}

} // namespace tlx::sim
