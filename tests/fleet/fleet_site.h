#pragma once

#include "monitor/monitor_process.h"
#include "support/loopback_port.h"
#include "support/sim_sensor.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace tlx::test {

// One site of a fleet: two simulated sensors (stations 1 and 2 of line "hall", as at every
// site) and the monitor that polls them, on an HTTP port it keeps when started again. MQTT:
// the lines of an "mqtt:" section, empty for none.
class FleetSite {
public:
    FleetSite(QString name, double temperature, double humidity)
        : name_(std::move(name)), temperature_(temperature), humidity_(humidity) {}

    const QString& name() const { return name_; }
    double temperature() const { return temperature_; }
    double humidity() const { return humidity_; }
    quint16 httpPort() const { return httpPort_; }

    // Empty when the sensors and the monitor run, else what failed.
    QString start(const QString& folder, const QString& mqtt = {}) {
        const QString link = QDir(folder).filePath(name_ + QStringLiteral("-hall"));
        if (!sensors_.start(link,
                            {"--stations", "1,2", "--temperature", QString::number(temperature_),
                             "--humidity", QString::number(humidity_)}))
            return QStringLiteral("%1: the simulated sensors did not start").arg(name_);
        httpPort_ = freeLoopbackPort();
        config_ = QDir(folder).filePath(name_ + QStringLiteral("-monitor.yaml"));
        QFile file(config_);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        file.write(QStringLiteral("lines:\n"
                                  "  - name: hall\n"
                                  "    port: %1\n"
                                  "    interval: 200ms\n"
                                  "    timeout: 100ms\n"
                                  "    stations:\n"
                                  "      - {station: 1, name: Office, location: F1}\n"
                                  "      - {station: 2, name: Lab, location: F2}\n"
                                  "http:\n"
                                  "  listen: 127.0.0.1:%2\n")
                       .arg(link)
                       .arg(httpPort_)
                       .toUtf8() +
                   mqtt.toUtf8());
        file.close();
        return startMonitor();
    }

    QString startMonitor() {
        if (!monitor_.start({QStringLiteral("--config"), config_}) || monitor_.waitForPort() == 0)
            return QStringLiteral("%1: the monitor did not start: %2").arg(name_, monitor_.log());
        return {};
    }

    int stopMonitor() { return monitor_.stop(); }

private:
    QString name_;
    double temperature_;
    double humidity_;
    quint16 httpPort_ = 0;
    QString config_;
    SimSensor sensors_;
    MonitorProcess monitor_;
};

} // namespace tlx::test
