#pragma once

#include "support/loopback_port.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

// Debian's mosquitto broker on a free loopback port, for as long as the object lives. It keeps
// its port when stopped and started again, and retained messages only while it runs.
class MosquittoBroker {
public:
    // Lines added to the listener's configuration: a password file, TLS certificates.
    explicit MosquittoBroker(QStringList settings = {}) : settings_(std::move(settings)) {}
    ~MosquittoBroker() { stop(); }
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Empty when the broker listens, else what went wrong with its output.
    QString start() {
        if (port_ == 0)
            port_ = freeLoopbackPort();
        const QString config = dir_.filePath(QStringLiteral("mosquitto.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        QStringList lines{QStringLiteral("listener %1 127.0.0.1").arg(port_),
                          QStringLiteral("persistence false"), QStringLiteral("log_dest stderr"),
                          QStringLiteral("log_type all")};
        if (!settings_.join(u'\n').contains(QStringLiteral("allow_anonymous")))
            lines << QStringLiteral("allow_anonymous true");
        // As root it would read the test's private files as the mosquitto user.
        if (::geteuid() == 0)
            lines << QStringLiteral("user root");
        file.write((lines + settings_).join(u'\n').toUtf8() + '\n');
        file.close();

        const qsizetype from = output_.size();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral(TLX_MOSQUITTO), {QStringLiteral("-c"), config});
        const QDeadlineTimer deadline(10000);
        while (output_.indexOf(" running", from) < 0 && !deadline.hasExpired() &&
               process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(100);
            output_ += process_.readAll();
        }
        return output_.indexOf(" running", from) >= 0
                   ? QString()
                   : QString::fromLocal8Bit(output_.sliced(from));
    }

    void stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
        output_ += process_.readAll();
    }

    quint16 port() const { return port_; }
    QString folder() const { return dir_.path(); }
    // What the broker logged so far.
    QString log() {
        output_ += process_.readAll();
        return QString::fromLocal8Bit(output_);
    }

private:
    QStringList settings_;
    QTemporaryDir dir_;
    QProcess process_;
    QByteArray output_;
    quint16 port_ = 0;
};
