#include "line/line.h"
#include "modbus/request_queue.h"
#include "protocol/frame.h"
#include "protocol/protocol.h"
#include "support/sim_sensor.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tlx;
using namespace tlx::modbus;

namespace {

protocol::Request readingsOf(int station) {
    return protocol::registerRead(static_cast<quint8>(station), protocol::Temperature,
                                  protocol::ReadingCount);
}

// Five simulated sensors behind one pseudo-terminal, the engine and its queue on it.
struct SharedLine {
    QTemporaryDir dir;
    test::SimSensor sensor;
    std::unique_ptr<line::Line> port;
    std::unique_ptr<RtuMaster> master;
    std::unique_ptr<RequestQueue> queue;

    bool start(const QStringList& options = {}) {
        const QString link = dir.filePath("com1");
        line::Endpoint endpoint;
        endpoint.device = link;
        port = std::make_unique<line::Line>(endpoint, line::LineSettings{});
        MasterSettings settings;
        settings.timeout = std::chrono::milliseconds(200);
        settings.retries = 0;
        master = std::make_unique<RtuMaster>(*port, settings);
        queue = std::make_unique<RequestQueue>(*master);
        return sensor.start(link, QStringList{"--stations", "1,2,3,4,5"} + options) && port->open();
    }
};

// Each outcome as "submitter:station", in the order they arrive, the reply's own station.
struct Journal {
    QStringList entries;

    void follow(Submitter& submitter, const QString& name) {
        QObject::connect(&submitter, &Submitter::finished, [this, name](const Outcome& outcome) {
            const QString station = outcome.status == Status::Ok
                                        ? QString::number(quint8(outcome.reply.at(0)))
                                        : QStringLiteral("status%1").arg(int(outcome.status));
            entries << name + ":" + station;
        });
    }
};

} // namespace

class TestRequestQueue : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<Outcome>(); }

    // The round asks stations 1 to 4, chained (each request once the last ended, as the round
    // poller asks) or all at once; a second submitter asks station 5 while the first exchange
    // is on the wire. Each hears its own replies; a submitter with the next turn goes between
    // two of the round's exchanges.
    void twoSubmittersShareTheLine_data() {
        QTest::addColumn<bool>("chained");
        QTest::addColumn<Submitter::Turn>("turn");
        QTest::addColumn<QStringList>("order");
        const QStringList between{"round:1", "other:5", "round:2", "round:3", "round:4"};
        QTest::newRow("chained, next turn") << true << Submitter::Turn::Next << between;
        QTest::newRow("chained, in order") << true << Submitter::Turn::InOrder << between;
        QTest::newRow("all at once, next turn") << false << Submitter::Turn::Next << between;
        QTest::newRow("all at once, in order")
            << false << Submitter::Turn::InOrder
            << QStringList{"round:1", "round:2", "round:3", "round:4", "other:5"};
    }

    void twoSubmittersShareTheLine() {
        QFETCH(bool, chained);
        QFETCH(Submitter::Turn, turn);
        QFETCH(QStringList, order);
        SharedLine line;
        QVERIFY(line.start());
        Submitter round(*line.queue);
        Submitter other(*line.queue, turn);
        Journal journal;
        journal.follow(round, "round");
        journal.follow(other, "other");
        int nextStation = 1;
        if (chained)
            connect(&round, &Submitter::finished, this, [&] {
                if (nextStation <= 4)
                    QVERIFY(round.submit(readingsOf(nextStation++)));
            });
        QVERIFY(round.submit(readingsOf(nextStation++)));
        while (!chained && nextStation <= 4)
            QVERIFY(round.submit(readingsOf(nextStation++)));
        QVERIFY(line.master->busy());
        QVERIFY(other.submit(readingsOf(5)));
        QTRY_COMPARE_WITH_TIMEOUT(journal.entries.size(), 5, 5000);
        QCOMPARE(journal.entries, order);
        QCOMPARE(line.queue->waiting(), 0);
        QCOMPARE(line.master->counters().attempts, 5);
    }

    // A submitter that goes away takes its waiting requests with it: they never reach the wire,
    // and a reply to its request already on the wire reaches nobody.
    void goneSubmitterIsWithdrawn() {
        SharedLine line;
        QVERIFY(line.start());
        Submitter round(*line.queue);
        Journal journal;
        journal.follow(round, "round");
        auto gone = std::make_unique<Submitter>(*line.queue);
        QVERIFY(gone->submit(readingsOf(1)));
        QVERIFY(round.submit(readingsOf(2)));
        QVERIFY(gone->submit(readingsOf(3)));
        QVERIFY(round.submit(readingsOf(4)));
        gone.reset();
        QCOMPARE(line.queue->waiting(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(journal.entries.size(), 2, 5000);
        QCOMPARE(journal.entries, (QStringList{"round:2", "round:4"}));
        QCOMPARE(line.master->counters().attempts, 3);
    }

    // The line goes away while one request is on the wire and two wait: each hears once that
    // the port is lost, and a closed line refuses at once.
    void lostLineEndsEveryWaitingRequestOnce() {
        SharedLine line;
        QVERIFY(line.start({"--drop", "100"}));
        Submitter round(*line.queue);
        Submitter other(*line.queue, Submitter::Turn::Next);
        Journal journal;
        journal.follow(round, "round");
        journal.follow(other, "other");
        QVERIFY(round.submit(readingsOf(1))); // unanswered: on the wire until the line goes
        QVERIFY(round.submit(readingsOf(2)));
        QVERIFY(other.submit(readingsOf(3)));
        line.sensor.vanish();
        const QString lost = QStringLiteral("status%1").arg(int(Status::PortLost));
        QTRY_COMPARE_WITH_TIMEOUT(journal.entries.size(), 3, 5000);
        QCOMPARE(journal.entries, (QStringList{"round:" + lost, "other:" + lost, "round:" + lost}));
        QVERIFY(!line.port->isOpen());
        QVERIFY(!round.submit(readingsOf(2)));
        QTest::qWait(50);
        QCOMPARE(journal.entries.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestRequestQueue)
#include "test_request_queue.moc"
