/*
 * Checks the text that MetricsText draws from a StationBoard, and its gzip form. The first test
 * fills a board by hand and looks for exact sample lines. The second keeps one MetricsText through
 * a series of board changes and compares it after each with a newly built one, which has nothing
 * to reuse. The third feeds SegmentedGzip directly with texts and their cut points. Compressed
 * output is judged by unpacking it with zlib, so the tests don't depend on the compressed bytes
 * themselves.
 */
#include "monitor/metrics_text.h"
#include "monitor/station_board.h"

#include <QtTest>

#include <zlib.h>

#include <functional>

using namespace tlx::monitor;

// /metrics from the board: readings only while current, labels escaped, counters by result, each
// line's load while it is open; an answer drawn from the previous one and its compressed segments
// reads as one drawn afresh.
class TestMetrics : public QObject {
    Q_OBJECT

private slots:
    void readingsOnlyWhileCurrent();
    void keptAnswerAsFresh();
    void segmentedGzip_data();
    void segmentedGzip();
};

namespace {

// zlib's reading of a gzip stream, header, CRC and size checked; "invalid" otherwise.
QByteArray gunzip(const QByteArray& data) {
    // Zeroed because inflateInit2 reads the allocator fields and the input pointer; null
    // allocators select zlib's own.
    z_stream stream{};
    // Adding 16 to the window bits makes zlib accept a gzip wrapper only, so a bare deflate or
    // zlib stream fails.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return "invalid";
    // zlib declares its input pointer non-const by default but does not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    QByteArray out;
    int result = Z_OK;
    // Z_OK means there may be more. A stream cut short ends the loop too: with no input left
    // inflate makes no progress and returns Z_BUF_ERROR.
    while (result == Z_OK) {
        char chunk[65536];
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, static_cast<qsizetype>(sizeof chunk - stream.avail_out));
    }
    // Inflate stops at the end of the first gzip member, so left-over input means trailing bytes
    // or a second member. Segments therefore have to be joined into one member, not just strung
    // together as several.
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? out : QByteArray("invalid");
}

// Names differ by prefix and number, and the quotes in the station names make each label set go
// through escaping.
MonitorConfig lines(int count, const QString& prefix) {
    MonitorConfig config;
    for (int l = 0; l < count; ++l) {
        LineConfig line;
        line.name = prefix + QString::number(l);
        for (int s = 1; s <= 8; ++s)
            line.stations.append({s, QStringLiteral("Room \"%1\"").arg(s), "Floor 1"});
        config.lines.append(line);
    }
    return config;
}

} // namespace

void TestMetrics::readingsOnlyWhileCurrent() {
    // The interval is left at its default, which the expected "tlx3097_line_interval_seconds" of 1
    // for this line relies on.
    LineConfig line;
    line.name = "hall";
    line.stations = {{1, "Office", "Floor \"2\""}, {2, {}, {}}, {3, {}, {}}};
    LineConfig cellar;
    cellar.name = "cellar";
    cellar.interval = std::chrono::milliseconds(2500);
    cellar.stations = {{5, {}, {}}};
    const MonitorConfig config{{line, cellar}, {}, {}, {}};
    StationBoard board(config);
    // An open line without a round time yet, then the same line with one: the later 250 ms must
    // show as 0.25 s.
    board.recordLineState("hall", std::nullopt);
    board.recordLineState("hall", std::chrono::milliseconds(250));
    board.recordLineState("cellar", std::chrono::milliseconds(40));
    // Taken down after a round of 40 ms was recorded, so that the round time has to disappear from
    // the text again.
    board.setLineDown("cellar", true, QDateTime::currentDateTimeUtc());
    const QDateTime time = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // Temperature and humidity are in hundredths of a degree and of a percent: 2150 becomes 21.5,
    // and 4025, or 40.25 %, becomes the ratio 0.4025. Illuminance is passed on as it is. Offsets
    // scale alike, -50 to -0.5 and 150 to 0.015.
    board.recordReading("hall", 1, {2150, 4025, 321, time});
    board.recordOffsets("hall", 1, {-50, 150, time});
    board.recordReading("hall", 2, {1900, 5000, 7, time});
    // The failure follows a good reading, so station 2 ends with one "ok" and one "timeout", is
    // not up, and still has the time of its last reading.
    board.recordFailure("hall", 2, PollResult::Timeout, time.addSecs(1));

    const QString text = QString::fromUtf8(MetricsText(board).render(0.00125));
    // Labels are matched as one string and so in a fixed order, alphabetical by label name;
    // "result" falls between "name" and "station" in the counters below.
    const QString one = R"(line="hall",location="Floor \"2\"",name="Office",station="1")";
    const QString two = R"(line="hall",location="",name="",station="2")";
    const QString three = R"(line="hall",location="",name="",station="3")";
    for (
        const QString& expected : QStringList{
            "tlx3097_temperature_celsius{" + one + "} 21.5",
            "tlx3097_relative_humidity_ratio{" + one + "} 0.4025",
            "tlx3097_illuminance_register{" + one + "} 321",
            "tlx3097_temperature_offset_celsius{" + one + "} -0.5",
            "tlx3097_relative_humidity_offset_ratio{" + one + "} 0.015",
            "tlx3097_up{" + one + "} 1",
            "tlx3097_up{" + two + "} 0",
            "tlx3097_up{" + three + "} 0",
            "tlx3097_last_reading_timestamp_seconds{" + two + "} 1800000000",
            R"(tlx3097_exchanges_total{line="hall",location="",name="",result="timeout",station="2"} 1)",
            R"(tlx3097_exchanges_total{line="hall",location="",name="",result="ok",station="2"} 1)",
            "tlx3097_build_info{version=\"",
            "# TYPE tlx3097_exchanges_total counter",
            "tlx3097_line_open{line=\"hall\"} 1\n",
            "tlx3097_line_open{line=\"cellar\"} 0\n",
            "tlx3097_line_round_duration_seconds{line=\"hall\"} 0.25\n",
            "tlx3097_line_interval_seconds{line=\"hall\"} 1\n",
            "tlx3097_line_interval_seconds{line=\"cellar\"} 2.5\n",
            "\ntlx3097_scrape_duration_seconds 0.00125\n",
        })
        QVERIFY2(text.contains(expected), qPrintable(expected + "\n\n" + text));
    // Station 2 stopped answering and 3 never answered: no reading of theirs, old or new.
    for (const QString& labels : QStringList{two, three})
        for (const char* name : {"tlx3097_temperature_celsius", "tlx3097_relative_humidity_ratio",
                                 "tlx3097_illuminance_register"})
            QVERIFY2(!text.contains(QString(name) + "{" + labels), qPrintable(text));
    QVERIFY(!text.contains("tlx3097_last_reading_timestamp_seconds{" + three));
    // A line that went down has no round of its own; a first answer has no previous one.
    QVERIFY(!text.contains(R"(tlx3097_line_round_duration_seconds{line="cellar"})"));
    // Without an argument render() leaves the scrape duration out altogether.
    QVERIFY(!QString::fromUtf8(MetricsText(board).render()).contains("scrape_duration_seconds"));
}

void TestMetrics::keptAnswerAsFresh() {
    // Forty lines of eight: segments of many lines and of one.
    const MonitorConfig config = lines(40, "line");
    StationBoard board(config);
    // Created before the first step and used through all of them, so it carries its earlier
    // answers into each comparison.
    MetricsText kept(board);
    const QDateTime time = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    auto everyStation = [&](const std::function<void(const QString&, int)>& change) {
        for (const LineConfig& line : config.lines)
            for (const StationConfig& station : line.stations)
                change(line.name, station.station);
    };
    // The steps run in this order on one board and build on each other: a line must be down before
    // it can come back, and everyStation names lines that exist only until the last step replaces
    // them.
    const QList<std::pair<const char*, std::function<void()>>> steps{
        {"waiting", [] {}},
        {"every station answers",
         [&] {
             everyStation([&](const QString& l, int s) {
                 board.recordReading(l, s, {2150, 4025, 100, time});
             });
         }},
        {"nothing changed", [] {}},
        {"one line reads again",
         [&] {
             for (int s = 1; s <= 8; ++s)
                 board.recordReading("line7", s, {2151, 4020, 100, time.addSecs(1)});
         }},
        {"a station goes silent",
         [&] { board.recordFailure("line3", 2, PollResult::Timeout, time.addSecs(2)); }},
        {"offsets read",
         [&] {
             board.recordOffsets("line9", 4, {-50, 0, time});
         }},
        {"a value only changes sign",
         [&] {
             // From -0.5 to 0.5 the digits stay and only the minus sign goes, so the text gets one
             // character shorter.
             board.recordOffsets("line9", 4, {50, 0, time});
         }},
        {"a write acknowledged", [&] { board.recordWrite("line11", 5); }},
        {"a line goes down", [&] { board.setLineDown("line20", true, time.addSecs(3)); }},
        {"its round and its line back",
         [&] {
             board.setLineDown("line20", false, time.addSecs(4));
             board.recordLineState("line20", std::chrono::milliseconds(120));
         }},
        {"counters move everywhere",
         [&] {
             everyStation([&](const QString& l, int s) {
                 // Failure first, then a reading: both counters move while the station ends up
                 // answering.
                 board.recordFailure(l, s, PollResult::Crc, time.addSecs(5));
                 board.recordReading(l, s, {2150, 4025, 100, time.addSecs(5)});
             });
         }},
        {"fewer lines, other names", [&] { board.reconfigure(lines(3, "hall"), {}); }},
    };
    for (const auto& [name, change] : steps) {
        change();
        // Both sides get the same fixed duration, otherwise the scrape duration line alone would
        // make them differ.
        const QByteArray fresh = MetricsText(board).render(0.5);
        QCOMPARE(kept.render(0.5), fresh);
        QVERIFY2(gunzip(kept.renderGzip(0.5)) == fresh, name);
        // Asked again with no change in between, when all of the previous compressed answer could
        // be reused.
        QVERIFY2(gunzip(kept.renderGzip(0.5)) == fresh, name);
    }
    // Only a station that had a write has the counter.
    QCOMPARE(kept.render().count("tlx3097_writes_total{"), 0);
    board.recordWrite("hall1", 3);
    board.recordWrite("hall1", 3);
    QVERIFY(kept.render().contains("tlx3097_writes_total{line=\"hall1\",location=\"Floor "
                                   "1\",name=\"Room \\\"3\\\"\",station=\"3\"} 2"));
}

void TestMetrics::segmentedGzip_data() {
    QTest::addColumn<QList<QByteArray>>("texts");
    // For each text, the offsets where its segments end, counted from the start of the text; the
    // last one equals the text's size.
    QTest::addColumn<QList<std::vector<qsizetype>>>("ends");
    const QByteArray a = QByteArray("alpha beta gamma\n").repeated(200);
    const QByteArray b = QByteArray("delta epsilon\n").repeated(300);
    const qsizetype ab = a.size() + b.size();
    // Even without input the result must be a complete gzip stream, since gunzip() insists on
    // reaching its end.
    QTest::newRow("nothing") << QList<QByteArray>{{}, {}} << QList<std::vector<qsizetype>>{{}, {}};
    QTest::newRow("one segment, twice")
        << QList<QByteArray>{a, a} << QList<std::vector<qsizetype>>{{a.size()}, {a.size()}};
    // With a of 3400 bytes and b of 4200, the ends move from 3400, 7600, 11000 to 3400, 6800,
    // 10200: the last segment has the same bytes at another offset. The third text repeats the
    // second unchanged.
    QTest::newRow("one of three changes")
        << QList<QByteArray>{a + b + a, a + a + a, a + a + a}
        << QList<std::vector<qsizetype>>{{a.size(), ab, ab + a.size()},
                                         {a.size(), 2 * a.size(), 3 * a.size()},
                                         {a.size(), 2 * a.size(), 3 * a.size()}};
    // The first cut moves from 3400 to 1700 while the text stays equal, so comparing whole texts
    // is not enough to tell that the segments still match.
    QTest::newRow("same bytes, cut elsewhere")
        << QList<QByteArray>{a + b, a + b}
        << QList<std::vector<qsizetype>>{{a.size(), ab}, {a.size() / 2, ab}};
}

void TestMetrics::segmentedGzip() {
    QFETCH(const QList<QByteArray>, texts);
    QFETCH(const QList<std::vector<qsizetype>>, ends);
    // One object for all texts of a row, so that later calls meet what the earlier ones left
    // behind.
    SegmentedGzip gzip;
    for (qsizetype i = 0; i < texts.size(); ++i)
        QCOMPARE(gunzip(gzip.compress(texts[i], ends[i])), texts[i]);
}

QTEST_GUILESS_MAIN(TestMetrics)
#include "test_metrics.moc"
