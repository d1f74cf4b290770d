#include "monitor/monitor_session.h"

#include "monitor/metrics.h"
#include "monitor/service_log.h"
#include "monitor/web/page_routes.h"

#include <QSet>

#include <algorithm>

namespace tlx::monitor {

MonitorSession::MonitorSession(const MonitorConfig& config, const QString& configDir)
    : config_(config), configDir_(configDir), board_(config), history_(board_, config.history) {
    for (const LineConfig& line : config.lines)
        pollers_.push_back(std::make_unique<LinePoller>(line, configDir, board_));
}

MonitorSession::~MonitorSession() {
    mqtt_.reset();
    pollers_.clear();
}

QString MonitorSession::listen() {
    http_ = std::make_unique<HttpServer>();
    addMetricsRoute(http_->server(), board_);
    web::addPageRoutes(http_->server(), board_, history_);
    if (const QString why = http_->listen(config_.http); !why.isEmpty()) {
        http_.reset();
        return QStringLiteral("cannot listen on %1:%2: %3")
            .arg(config_.http.address)
            .arg(config_.http.port)
            .arg(why);
    }
    const QString host = config_.http.address.contains(QLatin1Char(':'))
                             ? QStringLiteral("[%1]").arg(config_.http.address)
                             : config_.http.address;
    logLine(QStringLiteral("metrics on http://%1:%2/metrics").arg(host).arg(http_->port()));
    logLine(QStringLiteral("page on http://%1:%2/").arg(host).arg(http_->port()));
    return {};
}

QString MonitorSession::startMqtt() {
    if (!config_.mqtt.enabled)
        return {};
    mqtt_ = std::make_unique<mqtt::MqttBridge>(config_.mqtt, board_);
    if (const QString why = mqtt_->start(); !why.isEmpty())
        return QStringLiteral("MQTT: %1").arg(why);
    return {};
}

QString MonitorSession::start() {
    if (const QString why = listen(); !why.isEmpty())
        return why;
    if (const QString why = startMqtt(); !why.isEmpty())
        return why;
    for (const auto& poller : pollers_)
        poller->start();
    return {};
}

QString MonitorSession::reload(const MonitorConfig& config) {
    const bool mqttChanged = config.mqtt != config_.mqtt;
    const bool httpChanged = config.http != config_.http;
    // A new broker session says offline for the stations it knew, on the broker it knew.
    if (mqttChanged)
        mqtt_.reset();

    QSet<QString> kept;
    std::vector<std::unique_ptr<LinePoller>> pollers;
    for (const LineConfig& line : config.lines) {
        auto same = std::find_if(pollers_.begin(), pollers_.end(), [&](const auto& poller) {
            return poller && poller->line() == line;
        });
        if (same != pollers_.end()) {
            kept.insert(line.name);
            pollers.push_back(std::move(*same));
        } else {
            pollers.push_back(nullptr);
        }
    }
    const auto restarted = std::count(pollers.begin(), pollers.end(), nullptr);
    pollers_.clear(); // the lines that changed or left stop before the board forgets them
    config_ = config;
    board_.reconfigure(config, kept);
    history_.reconfigure(config.history);
    for (qsizetype i = 0; i < config.lines.size(); ++i) {
        if (!pollers[size_t(i)]) {
            pollers[size_t(i)] = std::make_unique<LinePoller>(config.lines[i], configDir_, board_);
            pollers[size_t(i)]->start();
        }
    }
    pollers_ = std::move(pollers);
    logLine(QStringLiteral("%1 line(s) kept as they run, %2 started anew")
                .arg(kept.size())
                .arg(restarted));
    if (httpChanged) {
        http_.reset();
        if (const QString why = listen(); !why.isEmpty())
            return why;
    }
    if (mqttChanged)
        return startMqtt();
    return {};
}

} // namespace tlx::monitor
