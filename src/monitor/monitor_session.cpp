#include "monitor/monitor_session.h"

#include "monitor/metrics.h"
#include "monitor/service_log.h"
#include "monitor/web/page_routes.h"

namespace tlx::monitor {

MonitorSession::MonitorSession(const MonitorConfig& config, const QString& configDir)
    : config_(config), board_(config), history_(board_), pollers_(config, configDir, board_) {}

MonitorSession::~MonitorSession() {
    mqtt_.reset();
}

QString MonitorSession::start() {
    addMetricsRoute(http_.server(), board_);
    web::addPageRoutes(http_.server(), board_, history_);
    if (const QString why = http_.listen(config_.http); !why.isEmpty())
        return QStringLiteral("cannot listen on %1:%2: %3")
            .arg(config_.http.address)
            .arg(config_.http.port)
            .arg(why);
    const QString host = config_.http.address.contains(QLatin1Char(':'))
                             ? QStringLiteral("[%1]").arg(config_.http.address)
                             : config_.http.address;
    logLine(QStringLiteral("metrics on http://%1:%2/metrics").arg(host).arg(http_.port()));
    logLine(QStringLiteral("page on http://%1:%2/").arg(host).arg(http_.port()));
    if (config_.mqtt.enabled) {
        mqtt_ = std::make_unique<mqtt::MqttBridge>(config_.mqtt, board_);
        if (const QString why = mqtt_->start(); !why.isEmpty())
            return QStringLiteral("MQTT: %1").arg(why);
    }
    pollers_.start();
    return {};
}

} // namespace tlx::monitor
