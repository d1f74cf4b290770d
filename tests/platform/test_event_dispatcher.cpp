// The dispatcher of the monitor's poller threads (platform/event_dispatcher.h) under Qt's own
// timers, sockets and posted calls, on a thread of its own as the pollers run it.
#include "platform/event_dispatcher.h"

#include <QEventLoop>
#include <QMutex>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

using namespace tlx;

namespace {

// A thread running the dispatcher; work() runs there and is waited for.
class DispatchedThread {
public:
    // The dispatcher has to be set before start(), since a running thread already has one.
    // release() hands it over because QThread takes ownership of it. context_ moves to the thread
    // so that calls invoked on it run there.
    DispatchedThread() {
        thread_.setEventDispatcher(platform::manySocketsDispatcher().release());
        context_.moveToThread(&thread_);
        thread_.start();
    }
    // Timers, sockets and notifiers must be destroyed on the thread they live in, so owned_ is
    // emptied there while its event loop still runs. Only then may the loop quit; wait() is needed
    // because destroying a running QThread aborts the program.
    ~DispatchedThread() {
        run([this] { owned_.clear(); });
        thread_.quit();
        thread_.wait();
    }
    // Blocks the caller until work has returned, so work may capture the caller's locals by
    // reference. Calling it from the thread itself would deadlock.
    void run(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
    }
    // Deleted on the thread before it ends.
    template <typename T> T* make() {
        // Call this only inside run(): a QObject belongs to the thread that creates it, and owned_
        // has no lock of its own.
        auto* made = new T;
        owned_.emplace_back(made);
        return made;
    }

private:
    QThread thread_;
    QObject context_;
    std::vector<std::unique_ptr<QObject>> owned_;
};

// What the thread recorded, read from the test's thread.
class Log {
public:
    void add(const QString& entry) {
        QMutexLocker lock(&mutex_);
        entries_.append(entry);
    }
    // Returns a copy taken under the lock, so the caller can compare it while the thread goes on
    // adding.
    QStringList entries() {
        QMutexLocker lock(&mutex_);
        return entries_;
    }

private:
    QMutex mutex_;
    QStringList entries_;
};

} // namespace

class TestEventDispatcher : public QObject {
    Q_OBJECT
private slots:
    void dispatcherExistsOnLinux();
    void timersFireByTheirTimeAndNotOnceStopped();
    void aTimerIsNotEnteredAgainFromItsOwnEvent();
    void postedCallsRunInOrder();
    void socketsConnectReadAndHearTheClose();
    void aFileIsReadyAsPollFindsIt();
};

void TestEventDispatcher::dispatcherExistsOnLinux() {
    QVERIFY(platform::manySocketsDispatcher() != nullptr);
}

void TestEventDispatcher::timersFireByTheirTimeAndNotOnceStopped() {
    Log log;
    // No value remainingTime() gives: that is -1 for an inactive timer and otherwise zero or more.
    int remaining = -2;
    {
        DispatchedThread thread;
        thread.run([&] {
            auto* late = thread.make<QTimer>();
            auto* first = thread.make<QTimer>();
            auto* stopper = thread.make<QTimer>();
            auto* ticks = thread.make<QTimer>();
            auto* far = thread.make<QTimer>();
            for (QTimer* timer : {late, first, stopper})
                timer->setSingleShot(true);
            // Qt's default coarse timers may be off by 5 percent.
            for (QTimer* timer : {late, first, stopper, ticks, far})
                timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(late, &QTimer::timeout, [&] { log.add("late"); });
            QObject::connect(first, &QTimer::timeout, [&] { log.add("first"); });
            // Stops late at 150 ms, half-way to its 300 ms. The 500 ms wait below runs past both,
            // so a stopped timer that still fired would show up as "late".
            QObject::connect(stopper, &QTimer::timeout, [&, late] {
                log.add("stopper");
                late->stop();
            });
            // A repeating timer stopped from its own slot: the count includes the tick just added,
            // so the third tick is the last.
            QObject::connect(ticks, &QTimer::timeout, [&, ticks] {
                log.add("tick");
                if (log.entries().count("tick") == 3)
                    ticks->stop();
            });
            late->start(300);
            first->start(20);
            stopper->start(150);
            ticks->start(5);
            // Not due within the test; it is there to have its remaining time read straight after
            // the start.
            far->start(60'000);
            remaining = far->remainingTime();
        });
        QTest::qWait(500);
    }
    QStringList entries = log.entries();
    QCOMPARE(entries.count("tick"), 3);
    // Ticks may fall before or after "first", so they are counted apart and taken out before the
    // order is compared.
    entries.removeAll("tick");
    QCOMPARE(entries, (QStringList{"first", "stopper"}));
    QVERIFY(remaining > 50'000 && remaining <= 60'000);
}

void TestEventDispatcher::aTimerIsNotEnteredAgainFromItsOwnEvent() {
    int depth = 0;
    int deepest = 0;
    int entered = 0;
    {
        DispatchedThread thread;
        thread.run([&] {
            auto* repeating = thread.make<QTimer>();
            QObject::connect(repeating, &QTimer::timeout, [&, repeating] {
                ++entered;
                deepest = std::max(deepest, ++depth);
                // A nested loop, as a slot waiting for something would run.
                QEventLoop loop;
                // The nested loop must still serve this other timer, or it would not end. The 1 ms
                // timer falls due again during these 30 ms; entering its slot then would raise
                // depth to 2, which deepest keeps.
                QTimer::singleShot(30, &loop, &QEventLoop::quit);
                loop.exec();
                --depth;
                if (entered == 3)
                    repeating->stop();
            });
            repeating->start(1);
        });
        QTRY_COMPARE(entered, 3);
    }
    QCOMPARE(deepest, 1);
}

void TestEventDispatcher::postedCallsRunInOrder() {
    Log log;
    {
        DispatchedThread thread;
        QObject* receiver = nullptr;
        thread.run([&] { receiver = thread.make<QObject>(); });
        // The receiver lives on the other thread, so each call is queued there. i is captured by
        // value because the call may run after the loop has moved on.
        for (int i = 0; i < 100; ++i)
            QMetaObject::invokeMethod(receiver, [&log, i] { log.add(QString::number(i)); });
        QTRY_COMPARE(log.entries().size(), 100);
    }
    QStringList expected;
    for (int i = 0; i < 100; ++i)
        expected.append(QString::number(i));
    QCOMPARE(log.entries(), expected);
}

void TestEventDispatcher::socketsConnectReadAndHearTheClose() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The server side lives on the test's thread and is served while QTRY_COMPARE runs the event
    // loop.
    QTcpSocket* accepted = nullptr;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        accepted = server.nextPendingConnection();
        connect(accepted, &QTcpSocket::readyRead, accepted, [accepted] {
            if (accepted->readAll() == "ping")
                accepted->write("pong");
        });
    });
    Log log;
    DispatchedThread thread;
    thread.run([&] {
        auto* socket = thread.make<QTcpSocket>();
        QObject::connect(socket, &QTcpSocket::connected, [&, socket] {
            log.add("connected");
            socket->write("ping");
        });
        QObject::connect(socket, &QTcpSocket::readyRead,
                         [&, socket] { log.add(QString::fromLatin1(socket->readAll())); });
        QObject::connect(socket, &QTcpSocket::disconnected, [&] { log.add("disconnected"); });
        socket->connectToHost(QHostAddress::LocalHost, server.serverPort());
    });
    QTRY_COMPARE(log.entries(), (QStringList{"connected", "pong"}));
    // accepted is set by now: "pong" can only have come from its readyRead slot.
    accepted->close();
    QTRY_COMPARE(log.entries(), (QStringList{"connected", "pong", "disconnected"}));
}

void TestEventDispatcher::aFileIsReadyAsPollFindsIt() {
    // epoll takes no regular file; a notifier on one still fires, and stops once disabled.
    QTemporaryFile file;
    QVERIFY(file.open());
    Log log;
    DispatchedThread thread;
    thread.run([&] {
        auto* notifier = new QSocketNotifier(file.handle(), QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, [&, notifier] {
            log.add("ready");
            // A regular file always polls as readable, so an enabled notifier would go on firing.
            notifier->setEnabled(false);
        });
        // make() passes no constructor arguments, so the notifier is given to an owned parent,
        // which deletes it on the thread.
        notifier->setParent(thread.make<QObject>());
    });
    QTRY_COMPARE(log.entries(), QStringList{"ready"});
    // QTRY_COMPARE returns at the first match; this leaves time for an unwanted second "ready".
    QTest::qWait(50);
    QCOMPARE(log.entries(), QStringList{"ready"});
}

QTEST_GUILESS_MAIN(TestEventDispatcher)
#include "test_event_dispatcher.moc"
