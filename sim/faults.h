#pragma once

#include <QByteArray>

#include <chrono>
#include <random>

namespace tlx::sim {

// Rates in percent of replies.
struct FaultRates {
    double drop = 0;
    double corrupt = 0;
    double late = 0;
    std::chrono::milliseconds lateBy{500};
};

// What happens to one reply on its way out.
struct Verdict {
    bool drop = false;
    bool corrupt = false;
    std::chrono::milliseconds extraDelay{0};
};

// Seeded dice for the line's faults, so a run can be repeated.
class Faults {
public:
    Faults(const FaultRates& rates, unsigned seed);

    Verdict judge();

    // Flips bits of one byte of the reply.
    void corrupt(QByteArray& reply);

    QByteArray noise(int count);

private:
    bool roll(double percent);

    FaultRates rates_;
    std::mt19937 engine_;
};

} // namespace tlx::sim
