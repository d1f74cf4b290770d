/*
 * Rolls seeded dice for the faults of a reply and produces the damaged or random bytes. Everything
 * draws from one engine, so the order and number of calls decide all later results.
 */
#include "faults.h"

namespace tlx::sim {

Faults::Faults(const FaultRates& rates, unsigned seed) : rates_(rates), engine_(seed) {}

bool Faults::roll(double percent) {
    // A rate of 0 uses up no random number.
    if (percent <= 0)
        return false;
    return std::uniform_real_distribution<double>(0.0, 100.0)(engine_) < percent;
}

Verdict Faults::judge() {
    Verdict v;
    v.drop = roll(rates_.drop);
    if (v.drop)
        return v;
    v.corrupt = roll(rates_.corrupt);
    if (roll(rates_.late))
        v.extraDelay = rates_.lateBy;
    return v;
}

void Faults::corrupt(QByteArray& reply) {
    if (reply.isEmpty())
        return;
    const auto at = std::uniform_int_distribution<qsizetype>(0, reply.size() - 1)(engine_);
    // The mask starts at 1 because XOR with 0 would leave the byte intact.
    const auto mask = std::uniform_int_distribution<int>(1, 255)(engine_);
    reply[at] = static_cast<char>(reply[at] ^ mask);
}

QByteArray Faults::noise(int count) {
    QByteArray bytes;
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < count; ++i)
        bytes.append(static_cast<char>(byte(engine_)));
    return bytes;
}

} // namespace tlx::sim
