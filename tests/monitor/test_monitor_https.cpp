/*
 * Runs the monitor as a separate process behind TLS and asks it from outside with curl and
 * Prometheus. initTestCase() makes the certificates and the password hash once. Each test then has
 * startMonitor() write the web and monitor configurations, start the process and give back the
 * port, and ends with a stop that must return 0. The tests share one folder, so every start
 * overwrites the last one's configuration and monitors must run one after another. curl() sorts
 * out exit code, status and text, so that a refused handshake, status 0, can be told from an HTTP
 * refusal such as 401.
 */
#include "monitor/monitor_process.h"
#include "support/sim_sensor.h"
#include "support/test_pki.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QtTest>

#include <crypt.h>
#include <signal.h>

using tlx::test::httpGet;

namespace {

// The monitor's answer to curl: curl's exit code, the status and the headers and body.
struct CurlResult {
    // Stays -1 when curl could not be started or did not end in time.
    int exitCode = -1;
    // 0 means no HTTP answer came at all, as after a handshake that failed: curl then prints 000.
    int status = 0;
    QByteArray text;  // headers, a blank line, the body
    QByteArray trace; // curl -v: the handshake as curl saw it
};

// Runs curl once, in a process of its own, so every call opens a new connection and makes a new
// handshake.
CurlResult curl(const QStringList& arguments) {
    QProcess process;
    // The -w format puts the status alone on a last line after the body, where it is cut off again
    // below. curl gives up after 10 seconds, before the 20 allowed for the process, so a hanging
    // request still ends with curl's own exit code and trace.
    process.start(QStringLiteral("curl"),
                  QStringList{"-sS", "-v", "-i", "--max-time", "10", "-w", "\n%{http_code}"} +
                      arguments);
    CurlResult result;
    if (!process.waitForFinished(20000))
        return result;
    result.exitCode = process.exitCode();
    result.text = process.readAllStandardOutput();
    result.trace = process.readAllStandardError();
    // An output ending in "...body\n200" gives status 200 and the text up to "body". With no
    // output last is -1: the status becomes 0 and the text stays empty, as truncate gets 0 instead
    // of -1.
    const qsizetype last = result.text.lastIndexOf('\n');
    result.status = result.text.mid(last + 1).toInt();
    result.text.truncate(std::max<qsizetype>(last, 0));
    return result;
}

// With no random bytes passed in, crypt_gensalt_rn takes them from the system, so the hash differs
// from run to run. The 10 is the cost, 2 to the 10th or 1024 rounds, and shows up in the prefix
// "$2b$10$". Any failure gives something without that prefix, which initTestCase() looks for.
QByteArray bcrypt(const QByteArray& password) {
    crypt_data data{};
    const char* setting =
        crypt_gensalt_rn("$2b$", 10, nullptr, 0, data.setting, sizeof data.setting);
    // The result points into data, so it is copied into the QByteArray before data goes out of
    // scope.
    return setting ? QByteArray(crypt_r(password.constData(), setting, &data)) : QByteArray();
}

// Replaces what the file held. It is closed on return, so its bytes are written out before a
// caller starts or signals the monitor.
bool writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

// tlx3097-monitor with the web configuration Prometheus exporters share, asked by Debian's curl,
// openssl and Prometheus: TLS, users, client certificates, the rate limit, certificates renewed.
class TestMonitorHttps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void usersAndRateLimit();
    void clientCertificates();
    void renewedCertificate();
    void prometheusScrapesOverHttps();

private:
    // Starts the monitor on a line without sensors with this web configuration; its port.
    quint16 startMonitor(tlx::test::MonitorProcess& monitor, const QByteArray& webConfig,
                         const QString& port = QStringLiteral("rtuovertcp://127.0.0.1:1"));
    // curl checks the certificate against this address, so the server certificates have to be
    // valid for 127.0.0.1.
    QString url(quint16 port, const char* path = "/metrics") const {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(path);
    }

    // Made once in initTestCase() and only read by the tests; renewedCertificate() works on copies
    // so that it does not spoil the pair for the others.
    TestPki pki_;
    QTemporaryDir dir_;
    QByteArray hash_;
};

void TestMonitorHttps::initTestCase() {
    // A skip in initTestCase() skips all the tests of the class, as each of them needs the
    // certificates made here.
    if (QStandardPaths::findExecutable("curl").isEmpty() ||
        QStandardPaths::findExecutable("openssl").isEmpty())
        QSKIP("curl and openssl are needed; tools/ensure-deps adds them");
    // start() and issue() give an error text, empty on success; comparing it with an empty string
    // prints the reason when one fails.
    QCOMPARE(pki_.start(), QString());
    // The first argument names the files, the second is the CN that shows in curl's trace. The
    // last is true for the two certificates the monitor serves and false for the client's;
    // clientCertificates() relies on that difference.
    QCOMPARE(pki_.issue("server", "tlx3097-monitor", true), QString());
    QCOMPARE(pki_.issue("renewed", "renewed", true), QString());
    QCOMPARE(pki_.issue("client", "prometheus", false), QString());
    QVERIFY(dir_.isValid());
    hash_ = bcrypt("s3cret");
    QVERIFY(hash_.startsWith("$2b$10$"));
}

// Gives 0 when a file cannot be written or the process does not start. By default the line points
// to a port where no sensor answers, so the station is listed but stays without readings. The
// system picks the HTTP port, and waitForPort() finds it out.
quint16 TestMonitorHttps::startMonitor(tlx::test::MonitorProcess& monitor,
                                       const QByteArray& webConfig, const QString& port) {
    const QString web = dir_.filePath("web.yml");
    const QString config = dir_.filePath("monitor.yaml");
    if (!writeFile(web, webConfig) ||
        !writeFile(config, QStringLiteral("lines:\n"
                                          "  - name: hall\n"
                                          "    port: %1\n"
                                          "    interval: 200ms\n"
                                          "    stations: [{station: 1, name: Office}]\n"
                                          "http:\n"
                                          "  listen: 127.0.0.1:0\n")
                               .arg(port)
                               .toUtf8()) ||
        !monitor.start({"--config", config, "--web.config.file", web}))
        return 0;
    return monitor.waitForPort();
}

void TestMonitorHttps::usersAndRateLimit() {
    tlx::test::MonitorProcess monitor;
    // The limit allows 20 requests at once and gives back one a minute. Users, header and limit
    // are set together, so the cases below also show how they act on each other.
    const quint16 port = startMonitor(monitor, "tls_server_config:\n"
                                               "  cert_file: " +
                                                   pki_.path("server.crt").toUtf8() +
                                                   "\n"
                                                   "  key_file: " +
                                                   pki_.path("server.key").toUtf8() +
                                                   "\n"
                                                   "basic_auth_users:\n"
                                                   "  prometheus: '" +
                                                   hash_ +
                                                   "'\n"
                                                   "http_server_config:\n"
                                                   "  headers:\n"
                                                   "    X-Frame-Options: deny\n"
                                                   "rate_limit:\n"
                                                   "  interval: 1m\n"
                                                   "  burst: 20\n");
    QVERIFY2(port != 0, qPrintable(monitor.log()));
    const QStringList ca{"--cacert", pki_.path("ca.crt")};

    struct Case {
        // Names the case in the message when it fails.
        const char* name;
        // Options for curl; empty means the request carries no login.
        QStringList login;
        const char* path;
        int status;
        // Text that must stand somewhere in the headers or the body.
        const char* shows;
    };
    // Without a login even an unknown path gives 401 and not 404: the login is asked for before
    // the path counts. Each case uses up one request of the 20, refused ones included.
    const Case cases[] = {
        {"no login", {}, "/metrics", 401, "WWW-Authenticate: Basic"},
        {"wrong password", {"-u", "prometheus:wrong"}, "/metrics", 401, "WWW-Authenticate: Basic"},
        {"unknown user", {"-u", "nobody:s3cret"}, "/metrics", 401, "WWW-Authenticate: Basic"},
        {"unknown path, no login", {}, "/nothing", 401, "WWW-Authenticate: Basic"},
        {"the page, no login", {}, "/", 401, "WWW-Authenticate: Basic"},
        {"the CSV, no login", {}, "/api/history.csv?station=1", 401, "Unauthorized"},
        {"metrics", {"-u", "prometheus:s3cret"}, "/metrics", 200, "tlx3097_up{line=\"hall\""},
        {"the page", {"-u", "prometheus:s3cret"}, "/", 200, "Content-Security-Policy"},
        {"the stations", {"-u", "prometheus:s3cret"}, "/api/stations", 200, "\"station\":1"},
    };
    for (const Case& c : cases) {
        const CurlResult result = curl(ca + c.login + QStringList{url(port, c.path)});
        // The configured header has to be on every answer, the 401s as well as the 200s.
        QVERIFY2(result.status == c.status && result.text.contains(c.shows) &&
                     result.text.contains("X-Frame-Options: deny"),
                 qPrintable(QStringLiteral("%1: %2\n%3")
                                .arg(c.name)
                                .arg(result.status)
                                .arg(QString::fromUtf8(result.text.left(600)))));
    }

    // Plain HTTP to the TLS port: a clear 400, and the connection closed.
    const CurlResult plain = curl({QStringLiteral("http://127.0.0.1:%1/metrics").arg(port)});
    // This request must not count against the limit: the sum below leaves it out.
    QCOMPARE(plain.status, 400);
    QVERIFY(plain.text.contains("Client sent an HTTP request to an HTTPS server."));

    // 30 requests on one connection; the bucket of 20 gave the cases above one each, and gains
    // one a minute: the rest are 429.
    const int left = 20 - int(std::size(cases));
    // Does not go through curl(), as it needs another output format. num_connects is 1 for a
    // transfer that opened a connection and 0 for one that reused it, so the lines read "200 1",
    // then "200 0".
    QStringList burst =
        ca + QStringList{"-u", "prometheus:s3cret", "-w", "%{http_code} %{num_connects}\n"};
    // curl pairs each -o with one URL, so it has to be repeated for every request; otherwise
    // bodies would mix with the statuses that are counted.
    for (int i = 0; i < 30; ++i)
        burst << "-o"
              << "/dev/null" << url(port);
    QProcess many;
    many.start("curl", QStringList{"-sS"} + burst);
    QVERIFY(many.waitForFinished(30000));
    const QByteArray statuses = many.readAllStandardOutput();
    QVERIFY2(statuses.count("200 ") == left && statuses.count("429 ") == 30 - left,
             statuses.constData());
    QCOMPARE(statuses.count(" 1\n"), 1); // one connection, kept alive throughout
    QCOMPARE(monitor.stop(), 0);
}

void TestMonitorHttps::clientCertificates() {
    // Listed client certificates are the only credentials here, with no users set, so a 200 can
    // only come from the handshake.
    tlx::test::MonitorProcess monitor;
    const quint16 port =
        startMonitor(monitor, "tls_server_config:\n"
                              "  cert_file: " +
                                  pki_.path("server.crt").toUtf8() +
                                  "\n"
                                  "  key_file: " +
                                  pki_.path("server.key").toUtf8() +
                                  "\n"
                                  "  client_auth_type: RequireAndVerifyClientCert\n"
                                  "  client_ca_file: " +
                                  pki_.path("ca.crt").toUtf8() +
                                  "\n"
                                  "  min_version: TLS13\n");
    QVERIFY2(port != 0, qPrintable(monitor.log()));
    const QStringList ca{"--cacert", pki_.path("ca.crt")};

    // In TLS 1.3 a client may finish its side of the handshake before the server refuses it, so
    // the error can show up only when curl reads. Hence the look at exit code and status, not at
    // one certain message.
    const CurlResult without = curl(ca + QStringList{url(port)});
    QVERIFY2(without.exitCode != 0 && without.status == 0, without.trace.constData());
    // The server's own certificate is signed by the CA too, but is no client's: refused.
    const CurlResult wrongUse = curl(ca + QStringList{"--cert", pki_.path("server.crt"), "--key",
                                                      pki_.path("server.key"), url(port)});
    QVERIFY2(wrongUse.status == 0, wrongUse.text.constData());
    const CurlResult with = curl(ca + QStringList{"--cert", pki_.path("client.crt"), "--key",
                                                  pki_.path("client.key"), url(port)});
    QVERIFY2(with.status == 200 && with.text.contains("tlx3097_up{line=\"hall\""),
             with.trace.constData());
    // curl's trace names the protocol agreed on.
    QVERIFY(with.trace.contains("TLSv1.3"));
    // The same good certificate as before, so the only thing left to refuse is the protocol, below
    // the configured minimum.
    const CurlResult old =
        curl(ca + QStringList{"--tls-max", "1.2", "--cert", pki_.path("client.crt"), "--key",
                              pki_.path("client.key"), url(port)});
    QCOMPARE(old.status, 0);
    QCOMPARE(monitor.stop(), 0);
}

void TestMonitorHttps::renewedCertificate() {
    // The files in a folder of their own, as a renewal replaces them.
    const QString cert = dir_.filePath("monitor.crt");
    const QString key = dir_.filePath("monitor.key");
    // QFile::copy does not overwrite and fails when the target exists, so leftovers have to go
    // first.
    QFile::remove(cert);
    QFile::remove(key);
    QVERIFY(QFile::copy(pki_.path("server.crt"), cert));
    QVERIFY(QFile::copy(pki_.path("server.key"), key));
    tlx::test::MonitorProcess monitor;
    // Relative names: the files lie beside web.yml in dir_, and that is where the monitor has to
    // look for them.
    const quint16 port = startMonitor(monitor, "tls_server_config:\n"
                                               "  cert_file: monitor.crt\n"
                                               "  key_file: monitor.key\n");
    QVERIFY2(port != 0, qPrintable(monitor.log()));
    const QStringList ca{"--cacert", pki_.path("ca.crt")};
    // Sets the starting point: without it, the wait for the new name below would not prove a
    // change.
    QVERIFY(curl(ca + QStringList{url(port)}).trace.contains("CN=tlx3097-monitor"));

    // Replaced by rename, key first, as certbot's and most tools' deploy steps do.
    QVERIFY(QFile::copy(pki_.path("renewed.key"), key + ".new"));
    // Both files are written in full under other names first, so the monitor never sees a
    // half-written one under the real name.
    QVERIFY(QFile::copy(pki_.path("renewed.crt"), cert + ".new"));
    // QFile::rename does not replace an existing file, hence the remove. Until the next line is
    // done, the new key stands beside the old certificate, a pair that does not match, and the
    // monitor has to come through that.
    QVERIFY(QFile::remove(key) && QFile::rename(key + ".new", key));
    QVERIFY(QFile::remove(cert) && QFile::rename(cert + ".new", cert));
    // No signal is sent: the monitor has to notice the files by itself. Each try is a new
    // connection, as an open one would keep its old certificate.
    QTRY_VERIFY_WITH_TIMEOUT(curl(ca + QStringList{url(port)}).trace.contains("CN=renewed"), 10000);
    QVERIFY(monitor.waitForLog(QRegularExpression("new connections take the files")).hasMatch());

    // A certificate file that does not parse: the one in use stays, and the log says why.
    QVERIFY(writeFile(cert, "not a certificate\n"));
    QVERIFY2(monitor
                 .waitForLog(QRegularExpression("cert_file: .* holds no certificate in PEM "
                                                "form; the TLS settings in use stay"))
                 .hasMatch(),
             qPrintable(monitor.log()));
    // The key on disk still fits the renewed certificate, but the monitor answers from what it has
    // in memory.
    const CurlResult still = curl(ca + QStringList{url(port)});
    QVERIFY(still.status == 200 && still.trace.contains("CN=renewed"));

    // SIGHUP reads the web configuration again: refused while the certificate does not parse,
    // then taken on the same port once it does.
    QVERIFY(writeFile(dir_.filePath("web.yml"), "tls_server_config:\n"
                                                "  cert_file: monitor.crt\n"
                                                "  key_file: monitor.key\n"
                                                "basic_auth_users:\n"
                                                "  prometheus: '" +
                                                    hash_ + "'\n"));
    ::kill(pid_t(monitor.process().processId()), SIGHUP);
    // The signal is handled some time after kill returns. Without waiting for the log, the request
    // below could be answered before the file was read and prove nothing.
    QVERIFY2(monitor.waitForLog(QRegularExpression("errors; the running one stays")).hasMatch(),
             qPrintable(monitor.log()));
    // 200 without a login: the new user was not taken either, so the configuration is refused as a
    // whole and not in part.
    QCOMPARE(curl(ca + QStringList{url(port)}).status, 200);
    // The key was never broken, so putting the certificate back makes the pair whole again.
    QVERIFY(QFile::remove(cert) && QFile::copy(pki_.path("renewed.crt"), cert));
    ::kill(pid_t(monitor.process().processId()), SIGHUP);
    QVERIFY2(monitor.waitForLog(QRegularExpression("the web configuration changed")).hasMatch(),
             qPrintable(monitor.log()));
    // The same port as at the start: the users took effect without a restart.
    QCOMPARE(curl(ca + QStringList{url(port)}).status, 401);
    QCOMPARE(curl(ca + QStringList{"-u", "prometheus:s3cret", url(port)}).status, 200);
    QCOMPARE(monitor.stop(), 0);
}

void TestMonitorHttps::prometheusScrapesOverHttps() {
    const QString prometheusPath = QStandardPaths::findExecutable("prometheus");
    if (prometheusPath.isEmpty())
        QSKIP("prometheus is not installed (Debian package prometheus); tools/ensure-deps adds it");
    tlx::test::SimSensor hall;
    // The simulator's path is handed to startMonitor() below as the line's port, so this time
    // station 1 has real readings.
    QVERIFY(hall.start(dir_.filePath("hall"), {"--temperature", "21.5", "--humidity", "40"}));
    tlx::test::MonitorProcess monitor;
    const quint16 port = startMonitor(monitor,
                                      "tls_server_config:\n"
                                      "  cert_file: " +
                                          pki_.path("server.crt").toUtf8() +
                                          "\n"
                                          "  key_file: " +
                                          pki_.path("server.key").toUtf8() +
                                          "\n"
                                          "basic_auth_users:\n"
                                          "  prometheus: '" +
                                          hash_ + "'\n",
                                      dir_.filePath("hall"));
    QVERIFY2(port != 0, qPrintable(monitor.log()));

    // Two jobs on the same monitor: the right password and a wrong one.
    const quint16 prometheusPort = freeLoopbackPort();
    QString jobs = QStringLiteral("global:\n  scrape_interval: 1s\nscrape_configs:\n");
    // The password doubles as the job's name, so the queries below can pick a job by its label.
    // The first arg() call fills both places of %1 and the %2 in one go; the second then finds %3
    // as the lowest number left.
    for (const char* password : {"s3cret", "wrong"})
        jobs += QStringLiteral("  - job_name: %1\n"
                               "    scheme: https\n"
                               "    tls_config:\n"
                               "      ca_file: %2\n"
                               "    basic_auth:\n"
                               "      username: prometheus\n"
                               "      password: %1\n"
                               "    static_configs:\n"
                               "      - targets: ['127.0.0.1:%3']\n")
                    .arg(password, pki_.path("ca.crt"))
                    .arg(port);
    QVERIFY(writeFile(dir_.filePath("prometheus.yml"), jobs.toUtf8()));
    ScopedProcess prometheus;
    QVERIFY(prometheus.start(
        prometheusPath, {"--config.file=" + dir_.filePath("prometheus.yml"),
                         "--storage.tsdb.path=" + dir_.filePath("data"),
                         QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(prometheusPort)}));
    // Gives the value as text, but only when exactly one series matches. No answer, no series yet
    // or several give an empty string, so the QTRY macros keep asking. Prometheus sends a sample
    // as a pair of time and value, hence the index 1.
    const auto query = [prometheusPort](const QString& promql) {
        QUrl api(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(prometheusPort));
        QUrlQuery parameters;
        parameters.addQueryItem("query", promql);
        api.setQuery(parameters);
        const QJsonArray result =
            QJsonDocument::fromJson(httpGet(api).value_or("{}"))["data"]["result"].toArray();
        return result.size() == 1 ? result[0]["value"][1].toString() : QString();
    };
    // The longest wait, as it includes Prometheus starting up and its first scrape. The
    // temperature is waited for separately, since a scrape can succeed before the sensor was first
    // read.
    QTRY_COMPARE_WITH_TIMEOUT(query(R"(up{job="s3cret"})"), QString("1"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(query(R"(tlx3097_temperature_celsius{job="s3cret"})"),
                              QString("21.5"), 15000);
    // No waiting here: humidity belongs to the same reading as the temperature and arrives in the
    // same scrape. The simulator's 40 percent becomes 0.4.
    QCOMPARE(query(R"(tlx3097_relative_humidity_ratio{job="s3cret"})"), QString("0.4"));
    // Prometheus writes up itself, with 0 for a scrape that failed. Before the first try there is
    // no series, and query() gives an empty string instead of "0".
    QTRY_COMPARE_WITH_TIMEOUT(query(R"(up{job="wrong"})"), QString("0"), 15000);
    // Why, as Prometheus tells it: the monitor answered 401.
    const QJsonArray targets =
        QJsonDocument::fromJson(
            httpGet(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/targets").arg(prometheusPort)))
                .value_or("{}"))["data"]["activeTargets"]
            .toArray();
    // Stays empty when no target of that job is listed, and then the check below fails as well.
    QString wrongError;
    for (const QJsonValue& target : targets)
        if (target["labels"]["job"].toString() == QLatin1String("wrong"))
            wrongError = target["lastError"].toString();
    QVERIFY2(wrongError.contains("401"), qPrintable(wrongError));
    // Prometheus goes first, so it does not scrape a monitor that is already gone.
    QCOMPARE(prometheus.stop(10000), 0);
    QCOMPARE(monitor.stop(), 0);
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestMonitorHttps)

#include "test_monitor_https.moc"
