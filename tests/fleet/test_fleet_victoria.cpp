// Three sites, each a monitor polling its simulated sensors and a Prometheus agent scraping it,
// remote-writing into one VictoriaMetrics: Debian's own servers on loopback ports.
#include "fleet/fleet_site.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <yaml-cpp/yaml.h>

#include <list>

using tlx::test::FleetSite;
using tlx::test::httpGet;

namespace {

// The value of each series by its site label.
using BySite = QMap<QString, QString>;

// True only when the file opened and took every byte. The file closes as the function returns, so
// a process started afterwards reads the whole text.
bool writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The expression of one alert of the rules the package ships.
QString alertExpression(const char* alert) {
    // LoadFile throws when the file is missing or is not YAML, so an empty result means only that
    // no rule bears the name.
    const YAML::Node rules = YAML::LoadFile(TLX_PROMETHEUS_RULES);
    for (const YAML::Node& group : rules["groups"]) {
        for (const YAML::Node& rule : group["rules"]) {
            // An entry without an alert key, such as a recording rule, is passed over here;
            // converting its missing node to a string would throw.
            if (rule["alert"] && rule["alert"].as<std::string>() == alert)
                return QString::fromStdString(rule["expr"].as<std::string>());
        }
    }
    return {};
}

} // namespace

class TestFleetVictoria : public QObject {
    Q_OBJECT
private slots:
    void everySiteReachesTheCentralStore();

private:
    BySite query(const QString& promql);

    // Set before the store starts. The queries and each agent's remote_write address are built
    // from it.
    quint16 victoriaPort_ = 0;
};

// Asks for the current value of an expression and keys the answers by site. A failed request or
// unreadable JSON gives an empty map, as an expression without series does, so a polling
// comparison just tries again.
BySite TestFleetVictoria::query(const QString& promql) {
    QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(victoriaPort_));
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("query"), promql);
    url.setQuery(parameters);
    BySite values;
    for (const QJsonValue& series :
         QJsonDocument::fromJson(httpGet(url).value_or(""))["data"]["result"].toArray()) {
        QString site = series["metric"]["site"].toString();
        // Two series from north become "north" and "north again". The extra key makes the
        // comparison with the expected map fail, where a plain insert would hide the first value.
        if (values.contains(site))
            site += QStringLiteral(" again");
        // The API gives each value as a pair of timestamp and text. The text is kept, so -3.5 is
        // compared as "-3.5".
        values.insert(site, series["value"][1].toString());
    }
    return values;
}

// Runs in three phases on the same processes: all sites arrive, south goes away, south comes back.
// Each phase starts from the state the one before left. Most checks poll, because a reading passes
// through a sensor poll, a scrape and a remote write before a query finds it.
void TestFleetVictoria::everySiteReachesTheCentralStore() {
    const QString notScraped = alertExpression("TLX3097MonitorNotScraped");
    // An empty expression would return no series and so look like an alert that does not fire.
    QVERIFY(!notScraped.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    victoriaPort_ = freeLoopbackPort();
    ScopedProcess victoria;
    victoria.endWithTest();
    // Without the latency offset a query sees samples as soon as they are written.
    QVERIFY(
        victoria.start(QStringLiteral(TLX_VICTORIA_METRICS),
                       {QStringLiteral("-httpListenAddr=127.0.0.1:%1").arg(victoriaPort_),
                        "-storageDataPath=" + dir.filePath("victoria"), "-search.latencyOffset=0s",
                        "-search.disableCache", "-loggerLevel=WARN"}));
    const QUrl health(QStringLiteral("http://127.0.0.1:%1/health").arg(victoriaPort_));
    // The store has to answer before the agents start writing to it.
    QTRY_COMPARE_WITH_TIMEOUT(httpGet(health).value_or("").trimmed(), "OK", 15000);

    // The same line and station numbers at every site; only the site label tells them apart.
    std::list<FleetSite> sites;
    // Each site has readings of its own, so a sample stored under the wrong site label shows up as
    // a wrong value.
    sites.emplace_back("north", 21.5, 40);
    sites.emplace_back("south", 18.25, 55);
    sites.emplace_back("east", -3.5, 80);
    // A list never moves its elements, so references to agents and sites stay valid while more are
    // added.
    std::list<ScopedProcess> agents;
    BySite temperatures;
    BySite humidities;
    for (FleetSite& site : sites) {
        const QString failure = site.start(dir.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        temperatures.insert(site.name(), QString::number(site.temperature()));
        // The sensor is set in percent but the metric is a ratio: 55 is expected as "0.55".
        humidities.insert(site.name(), QString::number(site.humidity() / 100));
        const QString config = dir.filePath(site.name() + "-agent.yml");
        // Written after the site started, since httpPort() is 0 until then. The agent adds the
        // external label site to all it sends.
        QVERIFY(writeFile(config, QStringLiteral("global:\n"
                                                 "  scrape_interval: 1s\n"
                                                 "  external_labels: {site: %1}\n"
                                                 "scrape_configs:\n"
                                                 "  - job_name: tlx3097\n"
                                                 "    static_configs:\n"
                                                 "      - targets: ['127.0.0.1:%2']\n"
                                                 "remote_write:\n"
                                                 "  - url: http://127.0.0.1:%3/api/v1/write\n"
                                                 "    queue_config: {batch_send_deadline: 1s}\n")
                                      .arg(site.name())
                                      .arg(site.httpPort())
                                      .arg(victoriaPort_)
                                      .toUtf8()));
        ScopedProcess& agent = agents.emplace_back();
        agent.endWithTest();
        // The agents run side by side, so each needs its own storage directory and its own web
        // port.
        QVERIFY(agent.start(
            QStringLiteral(TLX_PROMETHEUS),
            {"--enable-feature=agent", "--config.file=" + config,
             "--storage.agent.path=" + dir.filePath(site.name() + "-agent"),
             QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(freeLoopbackPort())}));
    }

    const QString office = QStringLiteral(R"({line="hall",station="1"})");
    // The longest wait, as it takes in the start of the monitors and agents, the first scrape and
    // the first write.
    QTRY_COMPARE_WITH_TIMEOUT(query("tlx3097_temperature_celsius" + office), temperatures, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(query(R"(tlx3097_relative_humidity_ratio{station="2"})"), humidities,
                              15000);
    // Two stations that are up, at 1 each, add up to "2" for a site.
    QTRY_COMPARE_WITH_TIMEOUT(query(R"(sum by (site) (tlx3097_up))"),
                              (BySite{{"north", "2"}, {"south", "2"}, {"east", "2"}}), 15000);
    QCOMPARE(query(notScraped), BySite());

    // South's monitor stops: its stations leave the store, the others stay, the alert's
    // expression names south alone.
    FleetSite& south = *std::next(sites.begin());
    // Only the monitor ends. South's sensors and agent run on, so the agent keeps scraping a port
    // where nobody answers.
    QCOMPARE(south.stopMonitor(), 0);
    BySite others = temperatures;
    others.remove("south");
    // After a failed scrape the agent writes stale markers for the target's series, which takes
    // them out of current queries.
    QTRY_COMPARE_WITH_TIMEOUT(query("tlx3097_temperature_celsius" + office), others, 30000);
    // Only the site names count here; the value depends on how the rule is written.
    QTRY_COMPARE_WITH_TIMEOUT(query(notScraped).keys(), QStringList{"south"}, 30000);
    // No wait is needed: this series came by the same scrape as the temperature that has already
    // gone.
    QCOMPARE(query(R"(tlx3097_up{site="south"})"), BySite());

    // The monitor reads the same config file again and so returns to the port that the agent's
    // config names.
    QVERIFY2(south.startMonitor().isEmpty(), "south's monitor did not start again");
    QTRY_COMPARE_WITH_TIMEOUT(query("tlx3097_temperature_celsius" + office), temperatures, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(query(notScraped), BySite(), 30000);

    // The agents stop before the store, so that it is still there to take their last samples.
    for (ScopedProcess& agent : agents)
        QCOMPARE(agent.stop(10000), 0);
    QCOMPARE(victoria.stop(10000), 0);
}

// Processes and HTTP requests need the event loop of an application object, though no GUI.
QTEST_GUILESS_MAIN(TestFleetVictoria)
#include "test_fleet_victoria.moc"
