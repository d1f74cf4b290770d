/*
 * Settles a request in two steps, a token bucket and then the Basic login, with login verdicts
 * kept under a digest so that bcrypt runs on a miss only. configure() replaces users, bucket and
 * memory together. With no users the rate alone decides.
 */
#include "monitor/http/access_gate.h"

#include "monitor/http/bcrypt_hash.h"

#include <QCryptographicHash>

#include <algorithm>

namespace tlx::monitor::http {

void AccessGate::configure(const WebConfig& web) {
    users_.clear();
    for (const auto& [user, hash] : web.users)
        users_.insert(user, hash);
    decoy_ = web.users.isEmpty() ? QByteArray() : bcryptDecoy(web.users.first().second);
    headers_ = web.headers;
    // A kept verdict rests on the old hashes: a replaced password would still pass.
    remembered_.clear();
    rememberedOrder_.clear();
    passwordChecks_ = 0;
    rateInterval_ = web.rateInterval;
    rateBurst_ = web.rateBurst;
    tokens_ = rateBurst_;
    refilled_ = Clock::now();
}

AccessGate::Verdict AccessGate::check(const QByteArray& authorization, Clock::time_point now) {
    if (!allowedByRate(now))
        return Verdict::TooManyRequests;
    if (users_.isEmpty() || loginMatches(authorization))
        return Verdict::Pass;
    return Verdict::Unauthorized;
}

// A token bucket: burst tokens at most, one more every interval, one taken by each request.
bool AccessGate::allowedByRate(Clock::time_point now) {
    if (rateInterval_ == Clock::duration::zero())
        return true;
    // Fractions count: at an interval of 2 s, 3 s after 0.5 tokens were left there are 2, and this
    // request leaves 1.
    const double earned = std::chrono::duration<double>(now - refilled_) /
                          std::chrono::duration<double>(rateInterval_);
    tokens_ = std::min(rateBurst_, tokens_ + std::max(0.0, earned));
    // Never moves back, so no stretch of time is credited twice.
    refilled_ = std::max(refilled_, now);
    if (tokens_ < 1)
        return false;
    tokens_ -= 1;
    return true;
}

bool AccessGate::loginMatches(const QByteArray& authorization) {
    const QList<QByteArray> parts = authorization.trimmed().split(' ');
    if (parts.size() != 2 || parts[0].toLower() != "basic")
        return false;
    const auto decoded =
        QByteArray::fromBase64Encoding(parts[1], QByteArray::AbortOnBase64DecodingErrors);
    // The first colon divides: "a:b:c" is user "a" with password "b:c".
    const qsizetype colon = decoded.decoded.indexOf(':');
    if (!decoded || colon < 0)
        return false;
    const QString user = QString::fromUtf8(decoded.decoded.left(colon));
    const QByteArray password = decoded.decoded.mid(colon + 1);

    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(user.toUtf8());
    // Keeps "ab" with "c" apart from "a" with "bc".
    digest.addData(QByteArrayView("\0", 1));
    digest.addData(password);
    const QByteArray key = digest.result();
    if (const auto it = remembered_.constFind(key); it != remembered_.constEnd())
        return *it;

    const auto hash = users_.constFind(user);
    const bool known = hash != users_.constEnd();
    ++passwordChecks_;
    // The hash check stands before known: the other way round, && would skip bcrypt for an unknown
    // user.
    const bool matches = bcryptMatches(password, known ? *hash : decoy_) && known;
    // Refusals fill the memory too; the entry stored first goes, however recently it was used.
    if (rememberedOrder_.size() >= RememberedLogins)
        remembered_.remove(rememberedOrder_.takeFirst());
    remembered_.insert(key, matches);
    rememberedOrder_.append(key);
    return matches;
}

} // namespace tlx::monitor::http
