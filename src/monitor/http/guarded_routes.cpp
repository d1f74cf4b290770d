/*
 * Puts an access check in front of a server's routes by way of its router. A rule added first asks
 * the gate about each request: on a pass it reports no match and the router goes on to the routes,
 * otherwise it matches and its handler writes the refusal. The verdict travels from the match to
 * the handler in a shared value.
 */
#include "monitor/http/guarded_routes.h"

#include <QHttpServerResponder>
#include <QHttpServerRouterRule>

#include <memory>

namespace tlx::monitor::http {
namespace {

// QHttpServer makes the responders of its own routes this way; the guard, a rule of its router
// rather than a route, asks for one the same way.
struct Responders : QAbstractHttpServer {
    using QAbstractHttpServer::makeResponder;
};

// The router's first rule: it matches the requests the gate refuses, and answers them.
class GuardRule : public QHttpServerRouterRule {
public:
    GuardRule(AccessGate& gate, const std::shared_ptr<AccessGate::Verdict>& verdict)
        : QHttpServerRouterRule(
              QStringLiteral("/"),
              [&gate, verdict](const QRegularExpressionMatch&, const QHttpServerRequest& request,
                               QTcpSocket* socket) { refuse(gate, *verdict, request, socket); }),
          gate_(gate), verdict_(verdict) {}

protected:
    // Asking has a cost: check() takes a token from the bucket, so it must run once per request.
    // The verdict is stored for the handler, which would otherwise have to ask again.
    bool matches(const QHttpServerRequest& request, QRegularExpressionMatch*) const override {
        *verdict_ = gate_.check(request.value("Authorization"));
        return *verdict_ != AccessGate::Verdict::Pass;
    }

private:
    static void refuse(const AccessGate& gate, AccessGate::Verdict verdict,
                       const QHttpServerRequest& request, QTcpSocket* socket) {
        using Status = QHttpServerResponder::StatusCode;
        // The handler runs only after a match, so a verdict other than Unauthorized is
        // TooManyRequests here.
        const bool login = verdict == AccessGate::Verdict::Unauthorized;
        const QByteArray body = login ? "Unauthorized\n" : "Too Many Requests\n";
        QHttpServerResponder responder = Responders::makeResponder(request, socket);
        responder.writeStatusLine(login ? Status::Unauthorized : Status::TooManyRequests);
        responder.writeHeader("Content-Type", "text/plain; charset=utf-8");
        responder.writeHeader("Content-Length", QByteArray::number(body.size()));
        if (login)
            responder.writeHeader("WWW-Authenticate", "Basic");
        // This answer goes straight to the responder and not through the afterRequest hook, so the
        // gate's headers are added here.
        for (const auto& [name, value] : gate.headers())
            responder.writeHeader(name, value);
        responder.writeBody(body);
    }

    AccessGate& gate_;
    std::shared_ptr<AccessGate::Verdict> verdict_;
};

} // namespace

void guardRoutes(QHttpServer& server, AccessGate& gate) {
    const auto verdict = std::make_shared<AccessGate::Verdict>(AccessGate::Verdict::Pass);
    // Only its type is used, as the handler type addRule asks for; the lambda is never called.
    const auto anyView = [] {};
    server.router()->addRule<decltype(anyView)>(std::make_unique<GuardRule>(gate, verdict));
    // Reads the headers anew for each response, so a later configure() of the gate shows without
    // another hook.
    server.afterRequest([&gate](QHttpServerResponse&& response) {
        for (const auto& [name, value] : gate.headers())
            response.setHeader(name, value);
        return std::move(response);
    });
}

} // namespace tlx::monitor::http
