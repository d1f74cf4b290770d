#pragma once

#include "monitor/http/access_gate.h"

#include <QHttpServer>

namespace tlx::monitor::http {

// Puts every route of server, those added later included, under the gate: a request it refuses
// is answered 429 or 401 (with WWW-Authenticate: Basic) before any route sees it, and every
// answer carries the gate's headers. Called before any route is added; gate outlives server.
void guardRoutes(QHttpServer& server, AccessGate& gate);

} // namespace tlx::monitor::http
