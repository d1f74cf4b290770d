/*
 * Serves GET /metrics from one MetricsText that lives as long as the route, so that a scrape can
 * reuse what the previous one drew.
 */
#include "monitor/metrics_route.h"

#include "monitor/http_encoding.h"
#include "monitor/metrics_text.h"

#include <QElapsedTimer>
#include <QHttpServer>

#include <memory>
#include <optional>

namespace tlx::monitor {

void addMetricsRoute(QHttpServer& server, const StationBoard& board) {
    struct Route {
        explicit Route(const StationBoard& board) : text(board) {}
        MetricsText text;
        std::optional<double> previousBuild;
    };
    // The handler's lambda shares ownership, which keeps the state alive after this function
    // returns. MetricsText holds a reference to the board, so the board must outlive the route.
    auto route = std::make_shared<Route>(board);
    server.route(
        "/metrics", QHttpServerRequest::Method::Get, [route](const QHttpServerRequest& request) {
            QElapsedTimer timer;
            timer.start();
            const QByteArray type = "text/plain; version=0.0.4; charset=utf-8";
            QByteArray compressed;
            // Without gzip, or when compressing gives nothing, compressed stays empty and the
            // plain text is rendered below.
            if (acceptsGzip(request))
                compressed = route->text.renderGzip(route->previousBuild);
            QHttpServerResponse response =
                compressed.isEmpty() ? plainResponse(type, route->text.render(route->previousBuild))
                                     : gzipResponse(type, compressed);
            // Stored after the answer is built, so an answer reports the time of the one before
            // it, compression included; the first has none to report.
            route->previousBuild = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            return response;
        });
}

} // namespace tlx::monitor
