/*
 * Feeds web configurations to the monitor's parser and checks the settings, errors and warnings
 * that come out, then drives an AccessGate directly with chosen times and logins, without an HTTP
 * server. initTestCase() prepares what the tests share: certificates, copies of them in the
 * configuration's folder, and one bcrypt hash. load() writes a text as web.yml into that folder,
 * replacing the one before, and parses a small monitor configuration that names it.
 */
#include "monitor/config_file.h"
#include "monitor/http/access_gate.h"
#include "support/test_pki.h"

#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <crypt.h>

using namespace tlx::monitor;
using http::AccessGate;

namespace {

// Cost 4 is the lowest bcrypt allows, which keeps the many checks quick. With no random bytes
// passed in, the library draws the salt itself, so the hash differs from run to run. The result
// lies inside data and is copied before data goes out of scope; a failed salt gives an empty
// array.
QByteArray bcrypt(const QByteArray& password) {
    crypt_data data{};
    const char* setting =
        crypt_gensalt_rn("$2b$", 4, nullptr, 0, data.setting, sizeof data.setting);
    return setting ? QByteArray(crypt_r(password.constData(), setting, &data)) : QByteArray();
}

// Counts a short write as a failure; the file is closed, and its content flushed, when the
// function returns.
bool writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Takes the login as "user:password" but does not insist on the colon, which lets a test send a
// malformed one.
QByteArray basic(const QByteArray& login) {
    return "Basic " + login.toBase64();
}

} // namespace

// The web configuration Prometheus exporters share, as the monitor reads it (every fault with
// its file, line and column) and applies it to each request (the rate limit, the users).
class TestWebConfig : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots and runs none of them if it fails, so they can
    // rely on the files and the hash.
    void initTestCase();
    void readsEveryField();
    void refusesWhatItDoesNotDo_data();
    void refusesWhatItDoesNotDo();
    void warnsOfAnOpenPort_data();
    void warnsOfAnOpenPort();
    void shippedExampleForPromtool_data();
    void shippedExampleForPromtool();
    void gateLimitsTheRate();
    void gateChecksEachLoginOnce();

private:
    // The monitor's configuration with the web configuration text beside it.
    ConfigLoad load(const QByteArray& web, const QByteArray& listen = "127.0.0.1:9797");

    TestPki pki_;
    // Plays the folder of the configuration file: names such as server.crt in a web configuration
    // are looked up here.
    QTemporaryDir dir_;
    // The hash of "s3cret", made once and used both in configuration texts and for the gate's
    // logins.
    QByteArray hash_;
};

void TestWebConfig::initTestCase() {
    // start() and issue() return the reason of a failure; comparing it with an empty string prints
    // it when there is one.
    QCOMPARE(pki_.start(), QString());
    QCOMPARE(pki_.issue("server", "tlx3097-monitor", true), QString());
    QVERIFY(dir_.isValid());
    for (const char* name : {"ca.crt", "server.crt", "server.key"})
        QVERIFY(QFile::copy(pki_.path(name), dir_.filePath(name)));
    // Readable but without a certificate, so that the check of the content is reached and not the
    // one for a missing file.
    QVERIFY(writeFile(dir_.filePath("garbage.pem"), "no PEM here\n"));
    hash_ = bcrypt("s3cret");
    // Also catches a failed bcrypt(), whose empty result does not begin this way.
    QVERIFY(hash_.startsWith("$2b$04$"));
}

ConfigLoad TestWebConfig::load(const QByteArray& web, const QByteArray& listen) {
    writeFile(dir_.filePath("web.yml"), web);
    return parseConfig("lines:\n- {name: a, port: COM1, stations: [{station: 1}]}\n"
                       "http:\n  listen: \"" +
                           listen + "\"\n  web_config: web.yml\n",
                       dir_.path());
}

void TestWebConfig::readsEveryField() {
    // Covers differing ways to write the same thing: one hash in quotes and one bare, the prefixes
    // $2b$ and $2y$, and a header name in lower case.
    const ConfigLoad good = load("tls_server_config:\n"
                                 "  cert_file: server.crt\n"
                                 "  key_file: server.key\n"
                                 "  client_auth_type: RequireAndVerifyClientCert\n"
                                 "  client_ca_file: ca.crt\n"
                                 "  min_version: TLS13\n"
                                 "basic_auth_users:\n"
                                 "  prometheus: '" +
                                 hash_ +
                                 "'\n"
                                 "  grafana: " +
                                 QByteArray(hash_).replace("$2b$", "$2y$") +
                                 "\n"
                                 "http_server_config:\n"
                                 "  http2: false\n"
                                 "  headers:\n"
                                 "    x-frame-options: DENY\n"
                                 "    Strict-Transport-Security: max-age=31536000\n"
                                 "rate_limit:\n"
                                 "  interval: 250ms\n"
                                 "  burst: 20\n");
    // The message is built even when the check passes, so it must not touch errors[0] while the
    // list is empty.
    QVERIFY2(good.config,
             qPrintable(good.errors.isEmpty() ? QString()
                                              : configErrorText("monitor.yaml", good.errors[0])));
    const WebConfig& web = good.config->http.web;
    QVERIFY(web.tls);
    // The file says just "server.crt"; the loaded setting holds the path within the
    // configuration's folder.
    QCOMPARE(web.tls->certFile, dir_.filePath("server.crt"));
    QCOMPARE(web.tls->keyFile, dir_.filePath("server.key"));
    QCOMPARE(web.tls->clientCaFile, dir_.filePath("ca.crt"));
    QVERIFY(web.tls->requireClientCert);
    QVERIFY(web.tls->tls13Only);
    // Users keep the order of the file, so grafana is at index 1, and its $2y$ prefix is kept as
    // written.
    QCOMPARE(web.users.size(), 2);
    QCOMPARE(web.users[1].first, "grafana");
    QVERIFY(web.users[1].second.startsWith("$2y$04$"));
    QCOMPARE(web.headers.size(), 2);
    // Written as "x-frame-options" in the file: the name comes back in its usual spelling, the
    // value unchanged.
    QCOMPARE(web.headers[0].first, "X-Frame-Options");
    QCOMPARE(web.headers[0].second, "DENY");
    QCOMPARE(web.rateInterval, std::chrono::milliseconds(250));
    QCOMPARE(web.rateBurst, 20);

    // An empty file is plain HTTP for everyone, as Prometheus takes it.
    const ConfigLoad empty = load("");
    QVERIFY(empty.config && !empty.config->http.web.tls && empty.config->http.web.users.isEmpty());
}

void TestWebConfig::refusesWhatItDoesNotDo_data() {
    QTest::addColumn<QByteArray>("web");
    QTest::addColumn<QString>("error"); // "line:column: the message's beginning"
    const QByteArray tls = "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n";
    QTest::newRow("unknown top key") << QByteArray("tls_config: {}\n")
                                     << "1:1: unknown key \"tls_config\" in the web configuration";
    QTest::newRow("inline certificate, not supported")
        << QByteArray("tls_server_config:\n  cert: abc\n") << "2:3: unknown key \"cert\"";
    QTest::newRow("cipher suites, not supported")
        << tls + "  cipher_suites: [TLS_AES_128_GCM_SHA256]\n"
        << "4:3: unknown key";
    QTest::newRow("key file missing") << QByteArray("tls_server_config:\n  cert_file: server.crt\n")
                                      << "2:3: tls_server_config needs the key key_file";
    QTest::newRow("certificate not PEM")
        << QByteArray("tls_server_config:\n  cert_file: garbage.pem\n  key_file: server.key\n")
        << "2:14: " + dir_.filePath("garbage.pem") + " holds no certificate in PEM form";
    QTest::newRow("key not there")
        << QByteArray("tls_server_config:\n  cert_file: server.crt\n  key_file: none.key\n")
        << "3:13: cannot read " + dir_.filePath("none.key");
    QTest::newRow("client auth type not offered")
        << tls + "  client_auth_type: VerifyClientCertIfGiven\n"
        << "4:21: client_auth_type must be NoClientCert or RequireAndVerifyClientCert";
    QTest::newRow("client certificates without a CA")
        << tls + "  client_auth_type: RequireAndVerifyClientCert\n"
        << "4:21: RequireAndVerifyClientCert needs client_ca_file";
    // A CA alone would check nobody, so it is refused rather than silently ignored.
    QTest::newRow("CA without asking for certificates") << tls + "  client_ca_file: ca.crt\n"
                                                        << "4:3: client_ca_file is given";
    QTest::newRow("TLS 1.1") << tls + "  min_version: TLS11\n"
                             << "4:16: min_version must be TLS12 or TLS13";
    QTest::newRow("a password in the clear")
        << QByteArray("basic_auth_users:\n  prometheus: s3cret\n")
        << "2:15: the password of prometheus must be a bcrypt hash";
    QTest::newRow("a hash of another kind")
        << QByteArray("basic_auth_users:\n  prometheus: "
                      "$6$salt$IxDD3jeSOb5eB1CX5LBsqZFVkJdido3OUILO5Ifz5iwMuTS4XMS130MTSuDDl3aCI6W"
                      "ouIL9AjRbLCelDCy.g.\n")
        << "2:15: the password of prometheus must be a bcrypt hash";
    // The prefix is right but only 40 of the 60 characters are there, so looking at the prefix
    // alone would not do.
    QTest::newRow("a bcrypt hash cut short")
        << QByteArray("basic_auth_users:\n  prometheus: " + hash_.left(40) + "\n")
        << "2:15: the password of prometheus must be a bcrypt hash";
    // Basic authentication ends the user name at the first colon, so nobody could ever log in
    // under this name.
    QTest::newRow("a user with a colon")
        << QByteArray("basic_auth_users:\n  \"a:b\": '" + hash_ + "'\n")
        << "2:3: user \"a:b\" must not be empty nor hold a colon";
    QTest::newRow("header the page sets itself")
        << QByteArray("http_server_config:\n  headers:\n    Content-Security-Policy: none\n")
        << "3:5: header Content-Security-Policy is not one the monitor sets";
    // A wrong value is reported where the value starts, column 22, whereas a wrong key, as in the
    // row above, is reported where the key starts, column 5.
    QTest::newRow("header value not offered")
        << QByteArray("http_server_config:\n  headers:\n    X-Frame-Options: allow\n")
        << "3:22: X-Frame-Options must be deny or sameorigin";
    QTest::newRow("HTTP/2") << QByteArray("http_server_config:\n  http2: true\n")
                            << "2:10: http2 must be false";
    QTest::newRow("rate limit without burst")
        << QByteArray("rate_limit:\n  interval: 1s\n") << "2:3: rate_limit needs the key burst";
    QTest::newRow("rate limit burst 0") << QByteArray("rate_limit:\n  interval: 1s\n  burst: 0\n")
                                        << "3:10: burst must be a whole number from 1";
    // Only the place is compared, since the wording may be the YAML parser's own; it is where the
    // text ends with the list still open.
    QTest::newRow("not YAML") << QByteArray("basic_auth_users: [a\n") << "2:1: ";
}

void TestWebConfig::refusesWhatItDoesNotDo() {
    QFETCH(QByteArray, web);
    QFETCH(QString, error);
    const ConfigLoad result = load(web);
    // One fault leaves no configuration at all, not one with the faulty part left out.
    QVERIFY(!result.config);
    QVERIFY(!result.errors.isEmpty());
    // The web configuration's own name, place and message, as --check-config prints it.
    const QString text = configErrorText("monitor.yaml", result.errors.first());
    // Only the beginning is compared, so rows can give as much of the message as matters to them.
    QVERIFY2(text.startsWith(dir_.filePath("web.yml") + ":" + error), qPrintable(text));
}

void TestWebConfig::warnsOfAnOpenPort_data() {
    QTest::addColumn<QByteArray>("listen");
    QTest::addColumn<QByteArray>("web");
    QTest::addColumn<bool>("warns");
    const QByteArray tls = "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n";
    QTest::newRow("loopback, no login") << QByteArray("127.0.0.1:9797") << QByteArray() << false;
    QTest::newRow("IPv6 loopback") << QByteArray("[::1]:9797") << QByteArray() << false;
    // TLS alone encrypts but still lets everyone in, so it does not spare the warning; the two
    // rows below do, as they decide who may connect.
    QTest::newRow("every address, no login") << QByteArray("0.0.0.0:9797") << tls << true;
    QTest::newRow("every address, users")
        << QByteArray("0.0.0.0:9797") << "basic_auth_users:\n  p: '" + hash_ + "'\n"
        << false;
    QTest::newRow("every address, client certificates")
        << QByteArray("[::]:9797")
        << tls + "  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: ca.crt\n"
        << false;
}

void TestWebConfig::warnsOfAnOpenPort() {
    QFETCH(QByteArray, listen);
    QFETCH(QByteArray, web);
    QFETCH(bool, warns);
    const ConfigLoad result = load(web, listen);
    // A warning, unlike an error, still leaves a usable configuration.
    QVERIFY(result.config);
    const QStringList text = configLoadText("monitor.yaml", result);
    QCOMPARE(text.size(), warns ? 1 : 0);
    if (warns)
        QVERIFY2(text[0].startsWith("monitor.yaml:3:1: warning: the monitor listens on 0.0.0.0 "
                                    "beyond this machine, and neither users nor client "
                                    "certificates"),
                 qPrintable(text[0]));
}

// The examples the Debian package and the Windows zip ship pass Prometheus' own check and the
// monitor's, beside the certificate files they name.
void TestWebConfig::shippedExampleForPromtool_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("Debian package") << "monitor";
    QTest::newRow("Windows zip") << "windows";
}

void TestWebConfig::shippedExampleForPromtool() {
    QFETCH(QString, folder);
    const QString examples = TLX_EXAMPLES "/" + folder;
    QTemporaryDir beside;
    QVERIFY(QFile::copy(examples + "/web-config.yml", beside.filePath("web-config.yml")));
    // Copied under the names the example gives, into the folder where its relative names are
    // looked up.
    QVERIFY(QFile::copy(pki_.path("server.crt"), beside.filePath("tlx3097-monitor.crt")));
    QVERIFY(QFile::copy(pki_.path("server.key"), beside.filePath("tlx3097-monitor.key")));
    // Takes monitor.yaml from the examples but the web configuration from the copy, which has the
    // certificate files beside it.
    const ConfigLoad ours =
        loadConfigFile(examples + "/monitor.yaml", beside.filePath("web-config.yml"));
    QVERIFY2(ours.config, qPrintable(configLoadText("monitor.yaml", ours).join('\n')));
    QVERIFY(ours.config->http.web.tls && !ours.config->http.web.users.isEmpty());

    const QString promtool = QStandardPaths::findExecutable("promtool");
    // The monitor's own check has already passed by now, so only the comparison with promtool is
    // left out.
    if (promtool.isEmpty())
        QSKIP("promtool is not installed (Debian package prometheus); tools/ensure-deps adds it");
    QProcess check;
    // The file is passed by its bare name, so promtool has to run in the folder that holds it.
    check.setWorkingDirectory(beside.path());
    check.start(promtool, {"check", "web-config", "web-config.yml"});
    QVERIFY(check.waitForFinished(20000));
    QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput() + check.readAllStandardError());
}

void TestWebConfig::gateLimitsTheRate() {
    AccessGate gate;
    WebConfig web;
    web.rateInterval = std::chrono::seconds(1);
    web.rateBurst = 3;
    gate.configure(web);
    using namespace std::chrono_literals;
    // The gate is told the time of each request, so five seconds of traffic are checked without
    // waiting.
    const auto start = AccessGate::Clock::now();
    QList<AccessGate::Verdict> verdicts;
    for (const auto at : {0ms, 1ms, 2ms, 3ms, 1100ms, 1200ms, 5000ms, 5001ms, 5002ms, 5003ms})
        verdicts << gate.check({}, start + at);
    using V = AccessGate::Verdict;
    // Counted as permits, at most 3 with one coming back each second: 0 to 2 ms use all three, and
    // 3 ms finds almost none. By 1100 ms there is 1.1, enough for one request, and the 0.2 at 1200
    // ms is too little. By 5000 ms it would be 4 but is held at 3, so the fourth request of that
    // group is refused.
    const QList<V> expected{V::Pass, V::Pass,
                            V::Pass, V::TooManyRequests, // the burst
                            V::Pass, V::TooManyRequests, // one a second
                            V::Pass, V::Pass,
                            V::Pass, V::TooManyRequests}; // never above 3
    QCOMPARE(verdicts, expected);
}

void TestWebConfig::gateChecksEachLoginOnce() {
    AccessGate gate;
    WebConfig web;
    web.users = {{"prometheus", hash_}, {"grafana", bcrypt("other")}};
    gate.configure(web);
    using V = AccessGate::Verdict;
    // The rows run in order on one gate and the count adds up, so each row depends on those before
    // it: moving one changes the numbers that follow.
    struct Case {
        QByteArray authorization;
        V verdict;
        int checks; // bcrypt checks so far
    };
    // A login already seen costs no further bcrypt check, whether it was right or wrong, and a
    // scheme in lower case counts as the same login. An unknown user still costs one check, so the
    // time taken does not tell which names exist. A login without a colon, text that is not base64
    // and another scheme are refused without any check.
    const Case cases[] = {
        {{}, V::Unauthorized, 0},
        {basic("prometheus:s3cret"), V::Pass, 1},
        {basic("prometheus:s3cret"), V::Pass, 1}, // remembered
        {"basic " + QByteArray("prometheus:s3cret").toBase64(), V::Pass, 1},
        {basic("prometheus:wrong"), V::Unauthorized, 2},
        {basic("prometheus:wrong"), V::Unauthorized, 2},
        {basic("nobody:s3cret"), V::Unauthorized, 3}, // the decoy's check, as long
        {basic("grafana:s3cret"), V::Unauthorized, 4},
        {basic("grafana:other"), V::Pass, 5},
        {basic("prometheus"), V::Unauthorized, 5},
        {"Basic !!!", V::Unauthorized, 5},
        {"Bearer abc", V::Unauthorized, 5},
    };
    for (const Case& c : cases) {
        QCOMPARE(gate.check(c.authorization), c.verdict);
        QCOMPARE(gate.passwordChecks(), c.checks);
    }
    // Bounded: many wrong passwords push the oldest remembered ones out.
    for (int i = 0; i < AccessGate::RememberedLogins; ++i)
        QCOMPARE(gate.check(basic("prometheus:guess" + QByteArray::number(i))), V::Unauthorized);
    // Taken after the flood of guesses, so the difference shows just what the next login costs:
    // one check, as the good login was pushed out too.
    const int before = gate.passwordChecks();
    QCOMPARE(gate.check(basic("prometheus:s3cret")), V::Pass);
    QCOMPARE(gate.passwordChecks(), before + 1);
    // Another configuration forgets what was remembered.
    gate.configure(web);
    QCOMPARE(gate.check(basic("grafana:other")), V::Pass);
    // The count starts again as well: it was above 5 before configure(), and this login is the
    // first check since.
    QCOMPARE(gate.passwordChecks(), 1);
}

QTEST_GUILESS_MAIN(TestWebConfig)

#include "test_web_config.moc"
