#pragma once

#include <QByteArray>

namespace tlx::monitor::http {

// Whether hash is a bcrypt hash ($2a$, $2b$ or $2y$) the system's crypt library takes.
bool isBcryptHash(const QByteArray& hash);

// Whether password gives hash, by the system's crypt library; compared in constant time.
bool bcryptMatches(const QByteArray& password, const QByteArray& hash);

// A bcrypt hash of a random password at the cost of like, for users that do not exist: checking
// against it takes as long as a wrong password of a user that does.
QByteArray bcryptDecoy(const QByteArray& like);

} // namespace tlx::monitor::http
