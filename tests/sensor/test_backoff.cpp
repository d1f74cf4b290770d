/*
 * Checks the waiting times from backoffDelay and doubledDelay against one table. Each row holds a
 * callable and the whole seconds expected for 0, 1, 2 and more failures, and the test calls it
 * once per expected entry and compares the lists.
 */
#include "sensor/backoff.h"

#include <QtTest>

using std::chrono::milliseconds;
using std::chrono::seconds;

// How long a dead station and a lost broker wait, try after try: one doubling for both.
class TestBackoff : public QObject {
    Q_OBJECT

private slots:
    void delaysTryAfterTry_data();
    void delaysTryAfterTry();
};

void TestBackoff::delaysTryAfterTry_data() {
    QTest::addColumn<std::function<milliseconds(int)>>("delay");
    QTest::addColumn<QList<int>>("seconds"); // for 0, 1, 2 … failures in a row

    QTest::newRow("a station polled every second: after 3 failures, 2 s doubled up to 30 s")
        << std::function(
               [](int failures) { return tlx::sensor::backoffDelay(failures, seconds(1)); })
        << QList<int>{0, 0, 0, 2, 4, 8, 16, 30, 30};
    // The station's own interval wins over the 30 s ceiling when it is longer.
    QTest::newRow("a station polled every 2 min: its interval, never less")
        << std::function(
               [](int failures) { return tlx::sensor::backoffDelay(failures, seconds(120)); })
        << QList<int>{0, 0, 0, 120, 120};
    QTest::newRow("1 s doubled up to 30 s, as the MQTT session tries its broker again")
        << std::function([](int attempts) {
               // Attempt 5 would be 32 s and is held at 30.
               return tlx::sensor::doubledDelay(seconds(1), attempts, seconds(30));
           })
        << QList<int>{1, 2, 4, 8, 16, 30, 30};
}

void TestBackoff::delaysTryAfterTry() {
    QFETCH(std::function<milliseconds(int)>, delay);
    // This local hides the seconds type, hence the full std::chrono::seconds in the cast below.
    QFETCH(QList<int>, seconds);
    QList<int> got;
    for (int i = 0; i < seconds.size(); ++i)
        got.append(
            static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(delay(i)).count()));
    QCOMPARE(got, seconds);
}

QTEST_GUILESS_MAIN(TestBackoff)
#include "test_backoff.moc"
