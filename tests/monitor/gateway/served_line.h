#pragma once

#include "monitor/monitor_process.h"
#include "support/sim_sensor.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace tlx::test {

// tlx3097-monitor polling simulated sensors on a pseudo-terminal every 400 ms, station N
// configured as "Room N", and sharing that line over Modbus TCP (serve:); and the check that a
// client's requests left the monitor's own polls alone.
class ServedLine {
public:
    // The monitor polls stations; the simulator holds sensors (default: the same), with its
    // options. serve: the serve section's lines after listen, each as "      key: value\n".
    bool start(const QList<int>& stations, const QString& serve = {},
               const QStringList& simOptions = {}, QList<int> sensors = {}) {
        if (!dir_.isValid())
            return false;
        stations_ = stations;
        if (sensors.isEmpty())
            sensors = stations;
        QStringList numbers;
        for (const int sensor : sensors)
            numbers << QString::number(sensor);
        const QString link = dir_.filePath(QStringLiteral("line"));
        if (!sensor_.start(link, simOptions + QStringList{"--stations", numbers.join(',')}))
            return false;
        QString yaml = QStringLiteral("lines:\n"
                                      "  - name: shared\n"
                                      "    port: %1\n"
                                      "    interval: 400ms\n"
                                      "    stations:\n")
                           .arg(link);
        for (const int station : stations)
            yaml += QStringLiteral("      - {station: %1, name: Room %1}\n").arg(station);
        yaml += QStringLiteral("    serve:\n"
                               "      listen: \"127.0.0.1:0\"\n") +
                serve + QStringLiteral("http:\n  listen: 127.0.0.1:0\n");
        const QString config = dir_.filePath(QStringLiteral("monitor.yaml"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write(yaml.toUtf8()) < 0)
            return false;
        file.close();
        if (!monitor_.start({QStringLiteral("--config"), config}))
            return false;
        metrics_ = QUrl(QStringLiteral("http://127.0.0.1:%1/metrics").arg(monitor_.waitForPort()));
        static const QRegularExpression served(
            QStringLiteral("line shared: Modbus TCP on 127\\.0\\.0\\.1:(\\d+), "));
        port_ = static_cast<quint16>(monitor_.waitForLog(served).captured(1).toUInt());
        // Every station heard from before a client asks.
        const QString stale = metrics_.port() == 0 || port_ == 0 ? log() : staleSince(mark());
        if (!stale.isEmpty())
            qWarning("the monitor did not start polling its line: %s", qPrintable(stale));
        return stale.isEmpty();
    }

    quint16 port() const { return port_; }
    QString url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }
    SimSensor& sensor() { return sensor_; }
    QString log() { return monitor_.log(); }
    // Whether the log has the line "line shared: " and the text, a client of this machine
    // ("127.0.0.1:PORT") in place of each CLIENT.
    bool logs(const QString& text) {
        QStringList parts = text.split(QStringLiteral("CLIENT"));
        for (QString& part : parts)
            part = QRegularExpression::escape(part);
        return monitor_
            .waitForLog(QRegularExpression(
                "line shared: " + parts.join(QStringLiteral("127\\.0\\.0\\.1:\\d+")) + '\n'))
            .hasMatch();
    }
    // Whether the log says a client of this machine was refused, and why.
    bool logsRefusal(const QString& why) { return logs("refused CLIENT: " + why); }

    // The labels of station's samples in /metrics.
    static QString labels(int station) {
        return QStringLiteral(R"({line="shared",location="",name="Room %1",station="%1"})")
            .arg(station);
    }
    QString scrape() { return QString::fromUtf8(httpGet(metrics_).value_or(QByteArray())); }

    // The good polls of each station so far (-1 where /metrics shows none), for staleSince().
    using Mark = QHash<int, int>;
    Mark mark() { return mark(stations_); }
    Mark mark(const QList<int>& stations) {
        const QString text = scrape();
        Mark counts;
        for (const int station : stations)
            counts.insert(station, answered(text, station));
        return counts;
    }

    // Waits until each station of the mark answered twice more since and shows as up, and
    // checks the log says none of them stopped answering. Empty then; else what is wrong.
    QString staleSince(const Mark& mark) {
        const QDeadlineTimer deadline(10000);
        QString why;
        for (;;) {
            why.clear();
            const QString text = scrape();
            for (auto it = mark.cbegin(); it != mark.cend(); ++it) {
                const int now = answered(text, it.key());
                const bool isUp = text.contains("tlx3097_up" + labels(it.key()) + " 1\n");
                if (now < it.value() + 2 || !isUp)
                    why += QStringLiteral("station %1: %2 good polls, %3 at the mark, up %4; ")
                               .arg(it.key())
                               .arg(now)
                               .arg(it.value())
                               .arg(isUp);
            }
            if (why.isEmpty() || deadline.hasExpired())
                break;
            QTest::qWait(100);
        }
        const QString said = log();
        for (auto it = mark.cbegin(); it != mark.cend(); ++it)
            if (said.contains(QStringLiteral("station %1 (Room %1) does not answer").arg(it.key())))
                why += QStringLiteral("the log says station %1 does not answer; ").arg(it.key());
        return why.isEmpty() ? why : why + QStringLiteral("the monitor's log:\n") + said;
    }

private:
    static int answered(const QString& metrics, int station) {
        const QString sample = QStringLiteral(R"(tlx3097_exchanges_total{line="shared",)"
                                              R"(location="",name="Room %1",result="ok",)"
                                              R"(station="%1"} )")
                                   .arg(station);
        const qsizetype at = metrics.indexOf(sample);
        return at < 0 ? -1 : metrics.mid(at + sample.size()).section('\n', 0, 0).toInt();
    }

    QTemporaryDir dir_;
    SimSensor sensor_;
    MonitorProcess monitor_;
    QList<int> stations_;
    QUrl metrics_;
    quint16 port_ = 0;
};

} // namespace tlx::test
