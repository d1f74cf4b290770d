/*
 * Serves the page, its assets, the station list and the history over HTTP. The handlers check the
 * request, let page_json build the body and pass the response through withHeaders, which sets the
 * caching rule and the content type guard. Both history routes share readHistoryRequest, so they
 * accept and refuse the same queries. The station list route keeps one StationChanges for all
 * clients and uses it to choose between a delta and the whole list.
 */
#include "monitor/web/page_routes.h"

#include "monitor/http_encoding.h"
#include "monitor/web/page_json.h"

#include <QFile>
#include <QHttpServer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tlx::monitor::web {

namespace {

using Status = QHttpServerResponse::StatusCode;

// The name is both what follows /page/ in the URL and the file's name among the resources.
struct Asset {
    const char* name;
    const char* mimeType;
};

// Everything the page loads; nothing else under /page/ is served.
constexpr Asset Assets[] = {
    {"page.js", "text/javascript; charset=utf-8"},
    {"page.css", "text/css; charset=utf-8"},
    {"texts.js", "text/javascript; charset=utf-8"},
    {"uPlot.iife.min.js", "text/javascript; charset=utf-8"},
    {"uPlot.min.css", "text/css; charset=utf-8"},
};

// A resource that cannot be opened gives an empty body, not an error status.
QByteArray resource(const QString& name) {
    QFile file(QStringLiteral(":/tlx3097-page/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The response goes in and out by value because QHttpServerResponse can be moved but not copied; a
// named one has to be passed with std::move.
QHttpServerResponse withHeaders(QHttpServerResponse response, const QByteArray& cache) {
    response.setHeader("Cache-Control", cache);
    response.setHeader("X-Content-Type-Options", "nosniff");
    return response;
}

// Station values and history keep changing, so no cache may store these answers, errors included.
QHttpServerResponse json(const QByteArray& body, Status status = Status::Ok) {
    return withHeaders(QHttpServerResponse("application/json", body, status), "no-store");
}

QHttpServerResponse json(const QJsonObject& body, Status status = Status::Ok) {
    return json(QJsonDocument(body).toJson(QJsonDocument::Compact), status);
}

QHttpServerResponse error(Status status, const QString& message) {
    return json(QJsonObject{{"error", message}}, status);
}

QHttpServerResponse pageResponse() {
    QHttpServerResponse response("text/html; charset=utf-8", resource("index.html"));
    // Only the monitor's own scripts and styles run: no inline script, nothing from elsewhere.
    response.setHeader("Content-Security-Policy",
                       "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' "
                       "data:; connect-src 'self'; frame-ancestors 'none'; form-action 'none'");
    // With no-cache the browser may keep a copy but has to ask the server before it uses it again.
    return withHeaders(std::move(response), "no-cache");
}

QHttpServerResponse assetResponse(const QString& name) {
    // The name comes from the URL, so it must equal a listed one before it becomes part of a
    // resource path: page.js is served, while index.html gets a 404 here.
    for (const Asset& asset : Assets) {
        if (name == QLatin1String(asset.name))
            return withHeaders(QHttpServerResponse(asset.mimeType, resource(name)), "no-cache");
    }
    return error(Status::NotFound, QStringLiteral("no such file: %1").arg(name));
}

// The station a history request names, or the response that refuses it.
struct HistoryRequest {
    // Not null whenever refusal is empty. It points to an entry of the board, so it is for use
    // within the one request.
    const StationView* station = nullptr;
    std::optional<qint64> since;
    std::optional<QHttpServerResponse> refusal;
};

// Checks run from form to content: missing or malformed line and station give 400, an unknown
// station 404, a bad since 400. Callers must look at refusal first, because station is still null
// after the first two.
HistoryRequest readHistoryRequest(const QHttpServerRequest& request, const StationBoard& board) {
    const QUrlQuery query = request.query();
    HistoryRequest result;
    const QString line = query.queryItemValue("line", QUrl::FullyDecoded);
    const QString stationText = query.queryItemValue("station", QUrl::FullyDecoded);
    // Digits only: toInt alone takes a sign, blanks around and what follows a NUL.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    const bool isNumber = digits.match(stationText).hasMatch();
    // Three digits at most cannot overflow an int. For any other text the result is not used,
    // since the next check refuses the request.
    const int station = stationText.toInt();
    if (!query.hasQueryItem("line") || !isNumber) {
        result.refusal =
            error(Status::BadRequest, QStringLiteral("line and station are needed, e.g. "
                                                     "?line=hall&station=1"));
        return result;
    }
    result.station = board.find(line, station);
    if (result.station == nullptr) {
        result.refusal =
            error(Status::NotFound,
                  QStringLiteral("no station %1 on line \"%2\"").arg(station).arg(line));
        return result;
    }
    // The parameter may be left out, and since then stays empty. Once present it must parse;
    // otherwise a mistyped time would pass for a request without a limit.
    if (query.hasQueryItem("since")) {
        const QString sinceText = query.queryItemValue("since", QUrl::FullyDecoded);
        result.since = parseSince(sinceText);
        if (!result.since) {
            result.refusal = error(Status::BadRequest,
                                   QStringLiteral("since must be ms since 1970 UTC or an ISO 8601 "
                                                  "time with its offset, not \"%1\"")
                                       .arg(sinceText));
        }
    }
    return result;
}

// A file name made of the line's name and the station, with nothing a header could take amiss.
QByteArray downloadName(const StationView& station) {
    QString line = station.line;
    // A quote or line break in the name would break the quoted header value. Station 1 on line
    // "Hall 2/b" gives tlx3097-Hall_2_b-1.csv; what remains is ASCII, so toLatin1 loses nothing.
    line.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    return QStringLiteral("tlx3097-%1-%2.csv").arg(line).arg(station.station).toLatin1();
}

} // namespace

void addPageRoutes(QHttpServer& server, const StationBoard& board,
                   const history::History& history) {
    using Method = QHttpServerRequest::Method;
    server.route("/", Method::Get, [] { return pageResponse(); });
    server.route("/page/<arg>", Method::Get,
                 [](const QString& name) { return assetResponse(name); });
    // One tracker is enough for all pages, because each page sends back the version it has seen.
    // The server is its parent and deletes it, so the handler can hold a plain pointer.
    const auto* changes = new StationChanges(board, &server);
    server.route("/api/stations", Method::Get, [&board, changes](const QHttpServerRequest& req) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString since = req.query().queryItemValue("since", QUrl::FullyDecoded);
        // Only a malformed since is an error. A well-formed one from another run, or none at all,
        // gets no delta below and so the whole list, which lets an open page recover by itself
        // after a restart.
        if (req.query().hasQueryItem("since") && !StationChanges::isVersion(since))
            return error(Status::BadRequest,
                         QStringLiteral("since must be the version of an earlier "
                                        "answer, not \"%1\"")
                             .arg(since));
        QByteArray body;
        if (const auto delta = changes->since(since)) {
            // The body carries the current version, not the one asked from, so that the page's
            // next request starts where this answer ends.
            body = stationChangesJson(board, *delta, changes->version(), now);
        } else {
            body = stationsJson(board, changes->version(), now);
        }
        return withHeaders(encodedResponse(req, "application/json", body), "no-store");
    });
    server.route("/api/history", Method::Get, [&board, &history](const QHttpServerRequest& req) {
        HistoryRequest request = readHistoryRequest(req, board);
        // The refusal is moved out because the response type has no copy.
        if (request.refusal)
            return std::move(*request.refusal);
        const StationView& station = *request.station;
        return json(
            historyJson(station, history.points(station.line, station.station, request.since)));
    });
    server.route("/api/history.csv", Method::Get,
                 [&board, &history](const QHttpServerRequest& req) {
                     HistoryRequest request = readHistoryRequest(req, board);
                     if (request.refusal)
                         return std::move(*request.refusal);
                     const StationView& station = *request.station;
                     QHttpServerResponse response(
                         "text/csv; charset=utf-8",
                         historyCsv(history.points(station.line, station.station, request.since)));
                     response.setHeader("Content-Disposition",
                                        "attachment; filename=\"" + downloadName(station) + '"');
                     return withHeaders(std::move(response), "no-store");
                 });
}

} // namespace tlx::monitor::web
