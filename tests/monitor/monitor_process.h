#pragma once

#include "peers/scoped_process.h"
#include "support/loopback_port.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

namespace tlx::test {

// GET url; the body, or nothing when it fails or takes longer than timeoutMs.
inline std::optional<QByteArray> httpGet(const QUrl& url, int timeoutMs = 5000) {
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    std::optional<QByteArray> body;
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
        body = reply->readAll();
    reply->abort();
    reply->deleteLater();
    return body;
}

// tlx3097-monitor run as the service runs it, stopped however the test ends. Its standard
// error is kept for the test to read.
class MonitorProcess {
public:
    bool start(const QStringList& arguments) {
        process_ = std::make_unique<ScopedProcess>();
        process_->endWithTest();
        // The history's default folder is the test's own, never the user's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("STATE_DIRECTORY"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), stateHome_.path());
        process_->process().setProcessEnvironment(environment);
        process_->process().setReadChannel(QProcess::StandardError);
        return process_->start(QStringLiteral(TLX_MONITOR_PATH), arguments);
    }

    // Waits for a line of standard error that matches; its match, or none after timeoutMs.
    QRegularExpressionMatch waitForLog(const QRegularExpression& pattern, int timeoutMs = 10000) {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            const auto match = pattern.match(log_);
            if (match.hasMatch() || deadline.hasExpired() ||
                process_->process().state() != QProcess::Running)
                return match;
            process_->process().waitForReadyRead(100);
            log_ += QString::fromLocal8Bit(process_->process().readAllStandardError());
        }
    }

    // The port of "metrics on http://127.0.0.1:PORT/metrics"; 0 when it did not say.
    quint16 waitForPort() {
        static const QRegularExpression line(QStringLiteral("metrics on https?://[^ ]+:(\\d+)/"));
        return static_cast<quint16>(waitForLog(line).captured(1).toUInt());
    }

    QString log() {
        log_ += QString::fromLocal8Bit(process_->process().readAllStandardError());
        return log_;
    }
    QProcess& process() { return process_->process(); }
    int stop() { return process_->stop(); }

private:
    std::unique_ptr<ScopedProcess> process_;
    QTemporaryDir stateHome_;
    QString log_;
};

} // namespace tlx::test
