// tlx3097-monitor's /metrics over TLS with a user against plain HTTP, in one run: the monitor's
// HTTP server in this process, on a board of STATIONS answering stations, asked COUNT times by
// Debian's curl as Prometheus asks (gzip, one kept-alive connection), then COUNT / 10 times on a
// new connection each. The CPU is this process's, the server's alone; the times are curl's for
// each request. Prints "key value" lines like the other benches.
#include "answering_board.h"
#include "monitor/http/http_server.h"
#include "monitor/metrics_route.h"
#include "monitor/station_board.h"
#include "process_stats.h"
#include "report.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <crypt.h>

#include <cstdio>
#include <vector>

using namespace tlx;

namespace {

struct Figures {
    double cpuUsPerRequest = 0;
    double p50Ms = 0;
    double p99Ms = 0;
};

// curl asking url count times; each request's time, and the server's CPU per request.
Figures ask(const QString& url, const QStringList& options, int count, bool newConnections) {
    QStringList arguments = options + QStringList{"-sS", "-H", "Accept-Encoding: gzip", "-w",
                                                  "%{http_code} %{time_total}\n"};
    if (newConnections)
        arguments << "-H"
                  << "Connection: close";
    for (int i = 0; i < count; ++i)
        arguments << "-o"
                  << "/dev/null" << url;
    QProcess curl;
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    const double before = bench::cpuSeconds();
    curl.start(QStringLiteral("curl"), arguments);
    loop.exec();
    const double cpu = bench::cpuSeconds() - before;
    std::vector<double> times;
    for (const QByteArray& line : curl.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2 && fields[0] == "200")
            times.push_back(fields[1].toDouble() * 1000);
    }
    if (int(times.size()) != count) {
        std::fprintf(stderr, "curl: %d of %d answered 200: %s\n", int(times.size()), count,
                     curl.readAllStandardError().constData());
        std::exit(1);
    }
    return {cpu * 1e6 / count, bench::percentile(times, 50), bench::percentile(times, 99)};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto [stations, count] = bench::stationsAndCount(argc, argv);
    const monitor::MonitorConfig config = bench::eightALine(stations);
    monitor::StationBoard board(config);
    bench::recordAnswers(board, config);

    // A certificate from Debian's openssl and a user's bcrypt hash at the usual cost.
    QTemporaryDir dir;
    if (QProcess::execute("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                                      "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                                      dir.filePath("key.pem"), "-out", dir.filePath("cert.pem"),
                                      "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                      "subjectAltName=IP:127.0.0.1"}) != 0)
        return 1;
    crypt_data data{};
    const char* setting =
        crypt_gensalt_rn("$2b$", 10, nullptr, 0, data.setting, sizeof data.setting);
    const QByteArray hash(crypt_r("s3cret", setting, &data));

    monitor::HttpConfig plainConfig;
    plainConfig.port = 0;
    monitor::HttpConfig tlsConfig = plainConfig;
    monitor::WebTlsConfig files;
    files.certFile = dir.filePath("cert.pem");
    files.keyFile = dir.filePath("key.pem");
    tlsConfig.web.tls = files;
    tlsConfig.web.users = {{"prometheus", hash}};
    monitor::http::HttpServer plain;
    monitor::http::HttpServer tls;
    monitor::addMetricsRoute(plain.server(), board);
    monitor::addMetricsRoute(tls.server(), board);
    if (!plain.listen(plainConfig).isEmpty() || !tls.listen(tlsConfig).isEmpty())
        return 1;
    const QString plainUrl = QStringLiteral("http://127.0.0.1:%1/metrics").arg(plain.port());
    const QString tlsUrl = QStringLiteral("https://127.0.0.1:%1/metrics").arg(tls.port());
    const QStringList login{"--cacert", dir.filePath("cert.pem"), "-u", "prometheus:s3cret"};

    ask(tlsUrl, login, 3, false); // the one bcrypt check, before the figures
    const Figures plainKept = ask(plainUrl, {}, count, false);
    const Figures tlsKept = ask(tlsUrl, login, count, false);
    const Figures plainNew = ask(plainUrl, {}, count / 10, true);
    const Figures tlsNew = ask(tlsUrl, login, count / 10, true);

    bench::report("https.stations", stations, 0);
    bench::report("https.plain_p50_ms", plainKept.p50Ms, 2);
    bench::report("https.plain_p99_ms", plainKept.p99Ms, 2);
    bench::report("https.plain_cpu_us_per_scrape", plainKept.cpuUsPerRequest, 0);
    bench::report("https.tls_user_p50_ms", tlsKept.p50Ms, 2);
    bench::report("https.tls_user_p99_ms", tlsKept.p99Ms, 2);
    bench::report("https.tls_user_cpu_us_per_scrape", tlsKept.cpuUsPerRequest, 0);
    bench::report("https.cpu_ratio_tls_to_plain",
                  tlsKept.cpuUsPerRequest / plainKept.cpuUsPerRequest, 2);
    bench::report("https.plain_new_connection_p50_ms", plainNew.p50Ms, 2);
    bench::report("https.plain_new_connection_cpu_us", plainNew.cpuUsPerRequest, 0);
    bench::report("https.tls_new_connection_p50_ms", tlsNew.p50Ms, 2);
    bench::report("https.tls_new_connection_cpu_us", tlsNew.cpuUsPerRequest, 0);
    bench::report("https.password_checks", tls.gate().passwordChecks(), 0);
    return 0;
}
