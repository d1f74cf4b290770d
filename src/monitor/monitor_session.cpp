/*
 * Starts, reloads and ends the services that run around one StationBoard: the HTTP server, the
 * Modbus TCP gateways, the MQTT bridge and the line pollers. They all get the same board, which
 * the pollers are built with and the routes, gateways and bridge are handed later. The start
 * methods read config_, so reload replaces it before calling them. Each of them returns an empty
 * text for success, and the first other text ends start or reload and goes to the caller.
 */
#include "monitor/monitor_session.h"

#include "monitor/metrics_route.h"
#include "monitor/service_log.h"
#include "monitor/web/page_routes.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

namespace tlx::monitor {

// Members are built in the order the header declares them: history_ and pollers_ take board_ by
// reference, so it has to stay declared ahead of them.
MonitorSession::MonitorSession(const MonitorConfig& config, const QString& configDir)
    : config_(config), configDir_(configDir), board_(config), history_(board_, config.history),
      pollers_(config, configDir, board_) {}

// Ends the bridge while the board and the pollers still exist. The other members then go in
// reverse order of declaration: gateways, pollers, HTTP server, history, board.
MonitorSession::~MonitorSession() {
    mqtt_.reset();
}

// Makes a new server each time, with its routes added before it listens, so that no request
// arrives ahead of them.
QString MonitorSession::listen() {
    http_ = std::make_unique<http::HttpServer>();
    addMetricsRoute(http_->server(), board_);
    web::addPageRoutes(http_->server(), board_, history_);
    if (const QString why = http_->listen(config_.http); !why.isEmpty()) {
        http_.reset();
        return QStringLiteral("cannot listen on %1:%2: %3")
            .arg(config_.http.address)
            .arg(config_.http.port)
            .arg(why);
    }
    // An IPv6 address needs brackets in a URL, or its colons would run into the port: ::1 is
    // logged as [::1].
    const QString host = config_.http.address.contains(QLatin1Char(':'))
                             ? QStringLiteral("[%1]").arg(config_.http.address)
                             : config_.http.address;
    const QString scheme = http_->tls() ? QStringLiteral("https") : QStringLiteral("http");
    logLine(QStringLiteral("metrics on %1://%2:%3/metrics").arg(scheme, host).arg(http_->port()));
    logLine(QStringLiteral("page on %1://%2:%3/").arg(scheme, host).arg(http_->port()));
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

// Gives a gateway its way to the line without a pointer to the poller: the line is looked up by
// name at each request. The closure holds this session, so it must not be called after the session
// ends.
gateway::LineAccess MonitorSession::accessTo(const QString& line) {
    gateway::LineAccess access;
    access.forward = [this, line](const protocol::Request& request, std::optional<int> retries,
                                  gateway::LineAccess::Done done) {
        // The outcome comes back to this thread, where the server runs.
        auto back = [done](const modbus::Outcome& outcome) {
            // invokeMethod queues the call when it comes from another thread than the application
            // object's. On that same thread it runs done at once, so done can be called before
            // forward returns.
            QMetaObject::invokeMethod(QCoreApplication::instance(),
                                      [done, outcome] { done(outcome); });
        };
        // When the request cannot be posted, the caller still gets an outcome, PortLost, instead
        // of waiting for one.
        if (!pollers_.post(line, [request, retries, back](LinePoller& poller) {
                poller.forward(request, retries, back);
            }))
            back({modbus::Status::PortLost, {}, 0, 0});
    };
    return access;
}

// Compares the whole LineConfig, names included, which is stricter than samePolling: renaming a
// station keeps the line's poller but replaces its gateway.
QString MonitorSession::startGateways() {
    std::vector<std::unique_ptr<gateway::LineGateway>> kept;
    for (auto& gateway : gateways_) {
        const auto same =
            std::find_if(config_.lines.begin(), config_.lines.end(),
                         [&](const LineConfig& line) { return line == gateway->line(); });
        if (same != config_.lines.end())
            kept.push_back(std::move(gateway));
    }
    // The gateways not kept are destroyed here, before the loop below listens, so a changed one
    // does not meet its predecessor on the same port.
    gateways_ = std::move(kept);
    for (const LineConfig& line : config_.lines) {
        if (!line.serve)
            continue;
        // Gateways left at this point match the configuration, so the name, unique in the file, is
        // enough to find them.
        if (std::any_of(gateways_.begin(), gateways_.end(),
                        [&](const auto& gateway) { return gateway->line().name == line.name; }))
            continue;
        auto gateway = std::make_unique<gateway::LineGateway>(line, board_, accessTo(line.name));
        // Connected before the gateway listens, so the first write is not missed. The board counts
        // each write reported; the history notes only those without an address.
        QObject::connect(&gateway->handler(), &gateway::RequestHandler::written, &board_,
                         [this](const gateway::AcknowledgedWrite& write) {
                             board_.recordWrite(write.line, write.station);
                             if (!write.address)
                                 history_.noteCalibration({write.line, write.station,
                                                           QDateTime::currentMSecsSinceEpoch(),
                                                           write.reg, write.old, write.value,
                                                           write.client});
                         });
        if (const QString why = gateway->listen(); !why.isEmpty())
            return why;
        gateways_.push_back(std::move(gateway));
    }
    return {};
}

// The pollers start last, so no line is polled when a port is refused or the MQTT bridge cannot
// start.
QString MonitorSession::start() {
    if (const QString why = listen(); !why.isEmpty())
        return why;
    if (const QString why = startGateways(); !why.isEmpty())
        return why;
    if (const QString why = startMqtt(); !why.isEmpty())
        return why;
    pollers_.start();
    return {};
}

QString MonitorSession::reload(const MonitorConfig& config) {
    // The comparisons with the old configuration must come before config_ is overwritten below.
    const bool mqttChanged = config.mqtt != config_.mqtt;
    // Another web configuration applies to the next requests and connections on the same port.
    const bool httpChanged =
        config.http.address != config_.http.address || config.http.port != config_.http.port;
    const bool webChanged = config.http.web != config_.http.web;
    // A new broker session says offline for the stations it knew, on the broker it knew.
    if (mqttChanged)
        mqtt_.reset();

    // The lines that changed or left stop before the board forgets them.
    const QSet<QString> kept = pollers_.reload(config, configDir_, board_);
    // Counts changed and new lines together: 5 configured lines with 3 kept give 2.
    const auto restarted = config.lines.size() - kept.size();
    config_ = config;
    // kept names the lines whose pollers went on running, so that the board can treat them apart
    // from the rest.
    board_.reconfigure(config, kept);
    history_.reconfigure(config.history);
    logLine(QStringLiteral("%1 line(s) kept as they run, %2 started anew")
                .arg(kept.size())
                .arg(restarted));
    // The old server goes first, then listen() builds one from the new config_. That takes in a
    // changed web configuration as well, hence the else.
    if (httpChanged) {
        http_.reset();
        if (const QString why = listen(); !why.isEmpty())
            return why;
    } else if (webChanged) {
        http_->configure(config.http.web);
        logLine(QStringLiteral("the web configuration changed; the next requests follow it"));
    }
    // Runs on every reload, since a line's serve section can change while its poller is kept.
    if (const QString why = startGateways(); !why.isEmpty())
        return why;
    if (mqttChanged)
        return startMqtt();
    return {};
}

} // namespace tlx::monitor
