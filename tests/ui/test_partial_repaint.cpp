// What the window shows after it repaints only what changed must be what a full repaint draws:
// the repaints skipped to save time per poll must never leave a stale pixel.
#include "support/window_fixture.h"

#include <QBackingStore>
#include <QImage>
#include <QTest>

#include <functional>

using namespace tlx;
using tlx::test::WindowFixture;

namespace {

const QByteArray DataReply = QByteArray::fromHex("0103060855135E0064C8D8");

// The backing store holds what the last partial repaints left on the screen.
QImage onScreen(QWidget& window) {
    // What a step changes is only queued for painting, so pending events must run before the store
    // is read.
    QCoreApplication::processEvents();
    QBackingStore* store = window.backingStore();
    // The cast below is valid only when the paint device is a QImage; without a store, or with
    // another kind of device, the result is a null image.
    if (!store || store->paintDevice()->devType() != QInternal::Image)
        return {};
    return static_cast<QImage*>(store->paintDevice())->convertToFormat(QImage::Format_RGB32);
}

// grab() draws the window and its children afresh into a new pixmap and does not read the backing
// store, so it serves as an independent reference.
QImage fullRepaint(QWidget& window) {
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

using Step = std::function<void(WindowFixture&)>;
Q_DECLARE_METATYPE(Step)

class TestPartialRepaint : public QObject {
    Q_OBJECT
private slots:
    void screenMatchesAFullRepaint_data() {
        QTest::addColumn<Step>("step");
        QTest::newRow("query sent") << Step([](WindowFixture& f) { f.click("comDoOnce"); });
        QTest::newRow("query answered") << Step([](WindowFixture& f) {
            f.click("comDoOnce");
            f.port.arrive(DataReply);
        });
        QTest::newRow("two polls") << Step([](WindowFixture& f) {
            for (int i = 0; i < 2; ++i) {
                f.window->Timer2_Timer();
                // Running events between query and reply paints each state by itself instead of
                // merging both into one repaint. The second round brings the same reply again.
                QCoreApplication::processEvents();
                f.port.arrive(DataReply);
                QCoreApplication::processEvents();
            }
        });
        QTest::newRow("reply longer than the box") << Step([](WindowFixture& f) {
            f.click("comDoOnce");
            f.port.arrive(QByteArray(600, '\x5A'));
        });
        QTest::newRow("long reply, then a short one") << Step([](WindowFixture& f) {
            f.click("comDoOnce");
            f.port.arrive(QByteArray(600, '\x5A'));
            // The long text must be on the screen before the short reply replaces it, or nothing
            // of it could be left behind.
            QCoreApplication::processEvents();
            f.click("comDoOnce");
            f.port.arrive(DataReply);
        });
        QTest::newRow("parameters read") << Step([](WindowFixture& f) {
            f.click("cmdReadRef");
            f.port.arrive(QByteArray::fromHex("01030800320000000027101234"));
        });
        QTest::newRow("closed port") << Step([](WindowFixture& f) {
            f.port.open = false;
            f.click("comDoOnce");
        });
    }
    void screenMatchesAFullRepaint() {
        QFETCH(Step, step);
        WindowFixture f;
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // Also flushes the window's first paint, so that the step is judged by the repaints that
        // follow it.
        QVERIFY(!onScreen(*f.window).isNull());

        step(f);
        // The screen is read before the reference is drawn, so that grab() cannot influence it.
        const QImage screen = onScreen(*f.window);
        const QImage full = fullRepaint(*f.window);
        QCOMPARE(screen.size(), full.size());
        QVERIFY(screen == full);
    }
};

QTEST_MAIN(TestPartialRepaint)
#include "test_partial_repaint.moc"
