#pragma once

#include <QString>

namespace tlx::monitor::mqtt {

struct Credentials {
    QString user;
    QString password;
    QString error; // set when the file could not give a login; never holds the secret
};

// The broker login from FILE: "user:password" on its first line (the password may hold ":").
Credentials readCredentials(const QString& path);

} // namespace tlx::monitor::mqtt
