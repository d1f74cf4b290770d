/*
 * Checks the station list, its deltas, the history, the CSV download and the page's files by
 * sending HTTP requests to a server in the same process and comparing the answers with what was
 * recorded on the board. initTestCase fills one shared board and opens the port. Later tests go
 * through get and request, except the name test, which builds its own board and calls the JSON
 * writers directly. Qt Test runs the slots in the order they are declared, and the tests near the
 * end change the shared board, so moving a test can break the values others expect.
 */
#include "monitor/history/history.h"
#include "monitor/reading_json.h"
#include "monitor/web/page_json.h"
#include "monitor/web/page_routes.h"

#include <QHttpServer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace tlx::monitor;
using namespace tlx::monitor::web;
using namespace tlx::monitor::history;

namespace {

// Recorded times are offsets from this instant. It is in UTC, so a reading at Start plus 3 seconds
// must come back as "2026-12-13T10:00:03.000Z" whatever the machine's time zone.
const QDateTime Start = QDateTime::fromString("2026-12-13T10:00:00Z", Qt::ISODate);
const qint64 StartMs = Start.toMSecsSinceEpoch();

// Stations take their place in the answers from this order: hall 1 is index 0, hall 2 is index 1
// and "lab 2" station 7 is index 2. The delta tests compare against these indices.
MonitorConfig config() {
    MonitorConfig config;
    LineConfig hall;
    hall.name = "hall";
    hall.stations = {{1, "Entrance", "Floor 1"}, {2, "<script>alert(1)</script>", "Store & co"}};
    LineConfig lab;
    lab.name = "lab 2";
    lab.stations = {{7, "", ""}};
    config.lines = {hall, lab};
    return config;
}

// json() gives an empty object when the body is not a JSON object, so a wrong answer shows up as
// failed comparisons of its fields.
struct Reply {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QHash<QByteArray, QByteArray> headers; // by lower-case name
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

} // namespace

// The page's endpoints on a real QHttpServer on a free loopback port, over a board the test
// feeds as the pollers would.
class TestPageRoutes : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Declaration order matters: the history takes a reference to the board and a path inside the
    // temporary folder, so both must be built before it and, as members are destroyed in reverse,
    // outlive it.
    StationBoard board_{config()};
    History history_{board_,
                     HistoryConfig{dir_.filePath("history.sqlite"), std::chrono::hours(48)}};
    QHttpServer server_;
    quint16 port_ = 0;
    QNetworkAccessManager network_;

    // Sends the request and waits for its end in an event loop. The server lives on this same
    // thread and answers from that loop, so a wait that blocked the thread would never get a
    // reply. Without an HTTP answer the status stays 0. Callers pass path and query already
    // percent-encoded.
    Reply request(const QByteArray& verb, const QString& pathAndQuery) {
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery)));
        // The caller of sendCustomRequest has to delete the reply; the unique_ptr does so once its
        // content has been copied into the result.
        std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, verb));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(5000);
        Reply result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                     reply->readAll(),
                     reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                     {}};
        // HTTP header names ignore case, so they are stored in lower case and tests look them up
        // that way, as in "content-disposition".
        for (const auto& [name, value] : reply->rawHeaderPairs())
            result.headers.insert(name.toLower(), value);
        return result;
    }
    Reply get(const QString& pathAndQuery) { return request("GET", pathAndQuery); }

private slots:
    // Names come from the configuration as they are: written as JSON, they read back the same,
    // and the answer is the one Qt's own JSON writer gives for the same stations.
    void stationListsKeepAwkwardNames_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QString("Entrance");
        QTest::newRow("empty") << QString();
        QTest::newRow("quotes, backslashes") << QString(R"(say "hi" \ \\ \n \u0041 </script> 'a')");
        // QStringLiteral takes its length from the literal, so the text goes on past the embedded
        // NUL to " end"; a conversion from a plain C string would stop at the NUL.
        QTest::newRow("control characters")
            << QStringLiteral("\u0001\u001f\t\n\r\b\f\u007f\u0000 end");
        QTest::newRow("beyond ASCII") << QString::fromUtf8("Küche – 温度 °C ✓ \u00a0\u2028");
        // These characters lie above U+FFFF and take two UTF-16 units each in a QString, so the
        // writer has to join the pair into one character when it encodes UTF-8.
        QTest::newRow("beyond the plane") << QString::fromUtf8("🌡️ sensor 𝄞");
    }

    void stationListsKeepAwkwardNames() {
        QFETCH(const QString, text);
        MonitorConfig config;
        LineConfig line;
        line.name = text;
        line.stations = {{1, text, text}, {2, "b", text + "x"}};
        config.lines = {line};
        StationBoard board(config);
        // The tracker is created and its version read before anything is recorded, so the delta
        // asked for below has to carry both stations.
        StationChanges changes(board);
        const QString version = changes.version();
        board.recordReading(text, 1, Reading{-5, 4000, 17, Start});
        board.recordFailure(text, 2, PollResult::Timeout, Start.addMSecs(1234));
        // The expected objects have no key for offsets, so the exact comparisons would fail if the
        // writers added one.
        board.recordOffsets(text, 1, {10, 0, Start});

        // The stations as QJsonObject put them, keys in its order.
        auto expected = [&](qsizetype i, bool withIndex) {
            const StationView& s = board.stations().at(i);
            const auto reading = [](const std::optional<Reading>& r) {
                // A missing reading becomes a JSON null and its key stays in the object; leaving
                // the key out would not compare equal.
                return r ? QJsonValue(readingJson(*r)) : QJsonValue();
            };
            QJsonObject station{{"line", s.line},
                                {"station", s.station},
                                {"name", s.name},
                                {"location", s.location},
                                {"state", QString(stationStateName(s.state))},
                                {"current", reading(s.current)},
                                {"last_good", reading(s.lastGood)},
                                {"silent_since", jsonTime(s.silentSince)}};
            // Only entries of a delta carry their position on the board, since a delta can skip
            // stations; in the whole list the place in the array says the same.
            if (withIndex)
                station.insert("index", i);
            return station;
        };
        const QDateTime now = Start.addSecs(5);
        // The version is a made-up text, not one from the tracker, so this also shows that the
        // writer puts in what it is given.
        const QByteArray whole = stationsJson(board, "1a-2", now);
        const QJsonObject wholeExpected{
            {"stations", QJsonArray{expected(0, false), expected(1, false)}},
            {"time", jsonTime(now)},
            {"version", "1a-2"}};
        QJsonParseError error{};
        QCOMPARE(QJsonDocument::fromJson(whole, &error).object(), wholeExpected);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Equal bytes are stricter than equal values: key order, escaping and number format have
        // to match Qt's compact output. The delta below is compared by parsed value, so its key
        // order is left free.
        QCOMPARE(whole, QJsonDocument(wholeExpected).toJson(QJsonDocument::Compact));

        // Both stations leave the waiting state here, one by answering and one by falling silent.
        // A change of state sends the whole station, so "readings" stays empty although station 1
        // did get a reading.
        const QByteArray delta = stationChangesJson(board, *changes.since(version), "1a-3", now);
        const QJsonObject deltaExpected{
            {"changed", QJsonArray{expected(0, true), expected(1, true)}},
            {"time", jsonTime(now)},
            {"version", "1a-3"},
            {"readings", QJsonArray{}}};
        QCOMPARE(QJsonDocument::fromJson(delta, &error).object(), deltaExpected);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }

    // Qt Test calls this once before the other slots. Port 0 lets the system pick a free port, and
    // listen returns 0 on failure.
    void initTestCase() {
        addPageRoutes(server_, board_, history_);
        port_ = server_.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port_ != 0);
        // Temperature and humidity are in hundredths: 2150 is 21.50 and 4025 is 40.25. The records
        // leave one station in each state: hall 1 answering, hall 2 silent after a single good
        // reading, and "lab 2" station 7 waiting with none.
        board_.recordReading("hall", 1, Reading{2150, 4025, 120, Start.addSecs(1)});
        board_.recordReading("hall", 2, Reading{-350, 9999, 0, Start.addSecs(1)});
        board_.recordReading("hall", 1, Reading{2152, 4050, 121, Start.addSecs(2)});
        board_.recordFailure("hall", 2, PollResult::Timeout, Start.addSecs(2));
        board_.recordReading("hall", 1, Reading{2154, 4075, 122, Start.addSecs(3)});
    }

    void stationsGiveCurrentReadingsOnlyWhileAnswering() {
        const Reply reply = get("/api/stations");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.contentType, "application/json");
        const QJsonArray stations = reply.json()["stations"].toArray();
        QCOMPARE(stations.size(), 3);

        const QJsonObject entrance = stations[0].toObject();
        QCOMPARE(entrance["line"].toString(), "hall");
        QCOMPARE(entrance["station"].toInt(), 1);
        QCOMPARE(entrance["name"].toString(), "Entrance");
        QCOMPARE(entrance["location"].toString(), "Floor 1");
        QCOMPARE(entrance["state"].toString(), "answering");
        QCOMPARE(entrance["current"]["temperature"].toDouble(), 21.54);
        QCOMPARE(entrance["current"]["humidity"].toDouble(), 40.75);
        QCOMPARE(entrance["current"]["illuminance"].toInt(), 122);
        QCOMPARE(entrance["current"]["time"].toString(), "2026-12-13T10:00:03.000Z");
        QCOMPARE(entrance["last_good"], entrance["current"]);
        QVERIFY(entrance["silent_since"].isNull());

        const QJsonObject store = stations[1].toObject();
        QCOMPARE(store["name"].toString(), "<script>alert(1)</script>");
        QCOMPARE(store["state"].toString(), "silent");
        QVERIFY(store["current"].isNull());
        // The timeout clears the current reading but keeps the last good one: -350 comes out as
        // -3.5. The silence counts from the failure at 2 seconds, not from the good reading at 1
        // second.
        QCOMPARE(store["last_good"]["temperature"].toDouble(), -3.5);
        QCOMPARE(store["silent_since"].toString(), "2026-12-13T10:00:02.000Z");

        const QJsonObject lab = stations[2].toObject();
        QCOMPARE(lab["line"].toString(), "lab 2");
        QCOMPARE(lab["state"].toString(), "waiting");
        QVERIFY(lab["current"].isNull());
        QVERIFY(lab["last_good"].isNull());
    }

    void historyAnswersWithColumns_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected"); // the columns, or the start of the error
        // Expected answers are written as time|temperature|humidity, with times in milliseconds
        // after Start, so the three readings of hall 1 stand at 1000, 2000 and 3000.
        const QString all = "1000,2000,3000|21.5,21.52,21.54|40.25,40.5,40.75";
        QTest::newRow("whole history") << "line=hall&station=1" << 200 << all;
        QTest::newRow("since before it began") << "line=hall&station=1&since=0" << 200 << all;
        // The bound is exclusive: the point at exactly 2000 is left out and only 3000 remains. A
        // page can therefore pass the time of its newest point without getting that point again.
        QTest::newRow("since a point's time")
            << QStringLiteral("line=hall&station=1&since=%1").arg(StartMs + 2000) << 200
            << "3000|21.54|40.75";
        // 11:00:01.5 at +01:00 is 10:00:01.5 UTC, 1500 ms after Start, so the points at 2000 and
        // 3000 follow. The plus sign is escaped as %2B to arrive as a plus.
        QTest::newRow("since as ISO 8601 with offset")
            << "line=hall&station=1&since=2026-12-13T11:00:01.5%2B01:00" << 200
            << "2000,3000|21.52,21.54|40.5,40.75";
        QTest::newRow("since the newest")
            << QStringLiteral("line=hall&station=1&since=%1").arg(StartMs + 3000) << 200 << "||";
        QTest::newRow("a gap is null")
            << "line=hall&station=2" << 200 << "1000,2000|-3.5,null|99.99,null";
        // A configured station without readings answers 200 with three empty columns, while a
        // station that is not configured gets 404.
        QTest::newRow("a line name with a blank") << "line=lab%202&station=7" << 200 << "||";
        QTest::newRow("unknown station")
            << "line=hall&station=3" << 404 << "no station 3 on line \"hall\"";
        QTest::newRow("unknown line")
            << "line=yard&station=1" << 404 << "no station 1 on line \"yard\"";
        QTest::newRow("station not a number")
            << "line=hall&station=one" << 400 << "line and station are needed";
        QTest::newRow("no line") << "station=1" << 400 << "line and station are needed";
        // Forms a lenient number parser could let through must be refused: a trailing NUL, a sign,
        // blanks on either side, a hexadecimal prefix and a leading zero.
        for (const char* station : {"1%00", "%2B1", "%201", "1%20", "-1", "0x1", "01234"})
            QTest::addRow("station=%s", station)
                << QStringLiteral("line=hall&station=%1").arg(station) << 400
                << "line and station are needed";
        QTest::newRow("since with a sign")
            << "line=hall&station=1&since=%2B0" << 400 << "since must be";
        QTest::newRow("since a word")
            << "line=hall&station=1&since=yesterday" << 400 << "since must be";
        // Without an offset the text does not name one instant, so it is refused rather than read
        // in some assumed time zone.
        QTest::newRow("since without its offset")
            << "line=hall&station=1&since=2026-12-13T10:00:00" << 400 << "since must be";
    }
    void historyAnswersWithColumns() {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QString, expected);
        const Reply reply = get("/api/history?" + query);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.contentType, "application/json");
        const QJsonObject body = reply.json();
        if (status != 200) {
            QVERIFY2(body["error"].toString().startsWith(expected), qPrintable(reply.body));
            return;
        }
        auto column = [&](const char* name, bool isTime) {
            QStringList values;
            for (const QJsonValue& v : body[name].toArray()) {
                values << (v.isNull() ? QStringLiteral("null")
                           : isTime   ? QString::number(qint64(v.toDouble()) - StartMs)
                                      : QString::number(v.toDouble()));
            }
            return values.join(',');
        };
        QCOMPARE(column("time", true) + '|' + column("temperature", false) + '|' +
                     column("humidity", false),
                 expected);
    }

    void historyNamesItsStation() {
        const QJsonObject body = get("/api/history?line=hall&station=2").json();
        QCOMPARE(body["line"].toString(), "hall");
        QCOMPARE(body["station"].toInt(), 2);
        QCOMPARE(body["name"].toString(), "<script>alert(1)</script>");
        QCOMPARE(body["location"].toString(), "Store & co");
    }

    void csvDownload() {
        const Reply reply = get("/api/history.csv?line=hall&station=2");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.contentType, "text/csv; charset=utf-8");
        QCOMPARE(reply.headers["content-disposition"],
                 "attachment; filename=\"tlx3097-hall-2.csv\"");
        // The CSV keeps two decimals, -3.50 where the JSON gives -3.5, and a failed poll keeps its
        // row with empty values and its state in the last column.
        QCOMPARE(reply.body, "time,temperature,humidity,status\n"
                             "2026-12-13T10:00:01.000Z,-3.50,99.99,ok\n"
                             "2026-12-13T10:00:02.000Z,,,silent\n");
        // The blank in the line name becomes an underscore in the file name, while the request
        // itself still needs the real name.
        const Reply lab = get("/api/history.csv?line=lab%202&station=7");
        QCOMPARE(lab.headers["content-disposition"],
                 "attachment; filename=\"tlx3097-lab_2-7.csv\"");
        QCOMPARE(get("/api/history.csv?line=hall&station=9").status, 404);
    }

    void pageAndItsFiles_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("contentType"); // empty: the server's own 404
        QTest::newRow("page") << "/" << 200 << "text/html; charset=utf-8";
        QTest::newRow("script") << "/page/page.js" << 200 << "text/javascript; charset=utf-8";
        QTest::newRow("texts") << "/page/texts.js" << 200 << "text/javascript; charset=utf-8";
        QTest::newRow("chart library")
            << "/page/uPlot.iife.min.js" << 200 << "text/javascript; charset=utf-8";
        QTest::newRow("styles") << "/page/page.css" << 200 << "text/css; charset=utf-8";
        QTest::newRow("chart styles") << "/page/uPlot.min.css" << 200 << "text/css; charset=utf-8";
        // A plain unknown name reaches the route and gets its JSON error. The escaped slash in the
        // next row does not, so only the status is checked there.
        QTest::newRow("a file not in the list") << "/page/index.html" << 404 << "application/json";
        QTest::newRow("out of the folder") << "/page/..%2Fpage_routes.cpp" << 404 << "";
    }
    void pageAndItsFiles() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, contentType);
        const Reply reply = get(path);
        QCOMPARE(reply.status, status);
        if (contentType.isEmpty()) // the server's own refusal, before any route
            return;
        QCOMPARE(QString::fromLatin1(reply.contentType), contentType);
        QCOMPARE(reply.headers["x-content-type-options"], "nosniff");
        // The size check catches a file that is served with the right type but arrives empty or
        // nearly so.
        if (status == 200)
            QVERIFY(reply.body.size() > 100);
        if (path == "/")
            QVERIFY(reply.headers["content-security-policy"].contains("script-src 'self'"));
    }

    // Nothing on the page's side of the server takes a write.
    void readOnly_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("path");
        QTest::newRow("POST stations") << QByteArray("POST") << "/api/stations";
        QTest::newRow("PUT history") << QByteArray("PUT") << "/api/history?line=hall&station=1";
        QTest::newRow("DELETE history")
            << QByteArray("DELETE") << "/api/history?line=hall&station=1";
        QTest::newRow("POST page") << QByteArray("POST") << "/";
    }
    void readOnly() {
        QFETCH(QByteArray, verb);
        QFETCH(QString, path);
        // The routes are there for GET, and the same paths with another verb answer 404, as if
        // they did not exist.
        QCOMPARE(request(verb, path).status, 404);
    }

    // Last: it changes the board. Each step is what the board went through after the previous
    // answer, and what the next delta must carry: nothing, a reading alone, a whole station.
    void stationsSinceAVersionGiveOnlyWhatChanged() {
        QString version = get("/api/stations").json()["version"].toString();
        QVERIFY(!version.isEmpty());
        struct Step {
            // Kept as a function so that the change happens in its step's turn, after the previous
            // answer, and not while the array is being built.
            std::function<void()> change;
            QString readings; // as the answer writes them
            QList<int> changed;
        };
        const Step steps[] = {
            {[] {}, "", {}},
            {[&] {
                 // A reading alone travels as three plain numbers: board index 0, temperature -5
                 // and humidity 4100, still in hundredths, unlike the decimals in the station
                 // list.
                 board_.recordReading("hall", 1, Reading{-5, 4100, 1, Start.addSecs(4)});
             },
             "0,-5,4100",
             {}},
            {[&] {
                 // Illuminance goes from 1 to 2 and the time moves on, yet the delta stays empty:
                 // a change in these two alone is not sent.
                 board_.recordReading("hall", 1, Reading{-5, 4100, 2, Start.addSecs(5)});
             },
             "",
             {}}, // the same values again: nothing the page shows changed
            {[&] { board_.recordFailure("hall", 2, PollResult::Timeout, Start.addSecs(4)); },
             "",
             {}}, // silent already: nothing new to show
            {[&] { board_.recordFailure("hall", 1, PollResult::Crc, Start.addSecs(5)); }, "", {0}},
            {[&] {
                 // Two records between two answers end up as one entry: station index 1 appears
                 // once in "changed", and its second reading is not repeated in "readings".
                 board_.recordReading("hall", 2, Reading{100, 200, 3, Start.addSecs(6)});
                 board_.recordReading("hall", 2, Reading{150, 200, 3, Start.addSecs(7)});
             },
             "",
             {1}}, // answering again, then a reading: the whole station
            {[&] { board_.setLineDown("lab 2", true, Start.addSecs(8)); }, "", {2}},
        };
        for (const Step& step : steps) {
            step.change();
            const Reply reply = get("/api/stations?since=" + version);
            QCOMPARE(reply.status, 200);
            const QJsonObject delta = reply.json();
            // The "stations" key marks a whole list, so its absence shows that the server
            // recognised the version and sent a delta.
            QVERIFY(!delta.contains("stations"));
            QStringList readings;
            for (const QJsonValue& number : delta["readings"].toArray())
                readings << QString::number(number.toInt());
            QCOMPARE(readings.join(','), step.readings);
            QList<int> changed;
            for (const QJsonValue& station : delta["changed"].toArray())
                changed << station["index"].toInt();
            QCOMPARE(changed, step.changed);
            // Each step asks from the version the previous delta returned; keeping the first one
            // would make later answers pile up earlier changes.
            version = delta["version"].toString();
        }
        const QJsonObject last = get("/api/stations?since=" + version).json();
        QCOMPARE(last["changed"].toArray().size(), 0);
        QCOMPARE(last["readings"].toArray().size(), 0);
    }

    // A version from another run, or not reached yet, gets the whole list; one that is no
    // version is refused.
    void stationsSinceAForeignVersion_data() {
        QTest::addColumn<QString>("since");
        QTest::addColumn<int>("status");
        // Data functions run after initTestCase, so the server can already be asked here. The part
        // of the version before the dash names the run: "1a" in "1a-2".
        const QString run = get("/api/stations").json()["version"].toString().section('-', 0, 0);
        // Picks a run that is sure to differ from the current one, whatever that is.
        QTest::newRow("another run") << (run == "0" ? "1-0" : "0-0") << 200;
        QTest::newRow("not reached yet") << run + "-99999" << 200;
        QTest::newRow("empty") << "" << 400;
        QTest::newRow("a word") << "yesterday" << 400;
    }
    void stationsSinceAForeignVersion() {
        QFETCH(QString, since);
        QFETCH(int, status);
        const Reply reply = get("/api/stations?since=" + since);
        QCOMPARE(reply.status, status);
        // Three stations holds only while this runs before the reload test, which adds a fourth to
        // the shared board.
        if (status == 200)
            QCOMPARE(reply.json()["stations"].toArray().size(), 3);
        else
            QVERIFY(reply.json()["error"].toString().startsWith("since must be the version"));
    }

    // A reload moves stations: a page holding a version of before takes the whole list once,
    // then deltas by the new positions. Last, since it changes the board.
    void stationsAfterAReloadComeWhole() {
        const QString before = get("/api/stations").json()["version"].toString();
        MonitorConfig more = config();
        // Appended to the second line, the new station comes after hall 1, hall 2 and "lab 2"
        // station 7, which gives it index 3 in the delta below.
        more.lines[1].stations.append({8, "Cellar", ""});
        board_.reconfigure(more, {"hall"});
        const QJsonObject whole = get("/api/stations?since=" + before).json();
        QCOMPARE(whole["stations"].toArray().size(), 4);
        // Recorded after the whole list was fetched, so it belongs to the next delta. As the
        // station's first reading it changes the state, and the station is sent whole, with its
        // name.
        board_.recordReading("lab 2", 8, Reading{1900, 5000, 0, Start.addSecs(9)});
        const QJsonObject delta = get("/api/stations?since=" + whole["version"].toString()).json();
        const QJsonArray changed = delta["changed"].toArray();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0]["index"].toInt(), 3);
        QCOMPARE(changed[0]["name"].toString(), "Cellar");
    }
};

// Runs the tests under a QCoreApplication, which gives the network classes their event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestPageRoutes)
#include "test_page_routes.moc"
