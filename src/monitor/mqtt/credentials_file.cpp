/*
 * Turns the first line of a file into a broker login, or into an error text on which
 * MqttBridge::start gives up.
 */
#include "monitor/mqtt/credentials_file.h"

#include <QFile>

namespace tlx::monitor::mqtt {

Credentials readCredentials(const QString& path) {
    Credentials credentials;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        credentials.error =
            QStringLiteral("mqtt: credentials_file %1: %2").arg(path, file.errorString());
        return credentials;
    }
    QByteArray line = file.readLine(64 * 1024);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const qsizetype colon = line.indexOf(':');
    // Refuses a missing colon (-1) and an empty user (0) alike. Only the first colon splits:
    // "bob:a:b" gives user "bob" and password "a:b".
    if (colon <= 0) {
        credentials.error =
            QStringLiteral("mqtt: credentials_file %1: the first line is not user:password")
                .arg(path);
        return credentials;
    }
    credentials.user = QString::fromUtf8(line.first(colon));
    credentials.password = QString::fromUtf8(line.sliced(colon + 1));
    return credentials;
}

} // namespace tlx::monitor::mqtt
