#pragma once

#include "monitor/monitor_config.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>

namespace tlx::monitor::http {

// Who may ask and how often, by the web configuration: the rate limit first (so a flood costs
// no password check), then the users' passwords. A password is checked by bcrypt once per user
// and password; later requests with them take the remembered verdict (a bounded memory, kept as
// digests). An unknown user is checked against a decoy hash, in the time of a wrong password.
class AccessGate {
public:
    enum class Verdict { Pass, TooManyRequests, Unauthorized };
    using Clock = std::chrono::steady_clock;

    static constexpr int RememberedLogins = 256;

    // The new rules; what was remembered of the old ones is forgotten.
    void configure(const WebConfig& web);

    // The verdict on a request with this Authorization header (empty: none), arriving at now.
    Verdict check(const QByteArray& authorization, Clock::time_point now = Clock::now());

    // Headers every answer carries.
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return headers_; }
    // How many bcrypt checks were made since configure(), for the tests and the benchmark.
    int passwordChecks() const { return passwordChecks_; }

private:
    bool allowedByRate(Clock::time_point now);
    bool loginMatches(const QByteArray& authorization);

    QHash<QString, QByteArray> users_;
    QByteArray decoy_;
    QList<QPair<QByteArray, QByteArray>> headers_;
    QHash<QByteArray, bool> remembered_; // digest of user and password: its verdict
    QList<QByteArray> rememberedOrder_;  // oldest first
    int passwordChecks_ = 0;

    Clock::duration rateInterval_{};
    double rateBurst_ = 0;
    double tokens_ = 0;
    Clock::time_point refilled_{};
};

} // namespace tlx::monitor::http
