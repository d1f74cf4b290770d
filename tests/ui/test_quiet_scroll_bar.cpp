// The frame box's scroll bar repaints only when its pixels change: whatever it is set to, the
// screen must show what a full repaint of the bar draws.
#include "ui/quiet_scroll_bar.h"

#include <QBackingStore>
#include <QImage>
#include <QTest>

#include <vector>

using namespace tlx;

namespace {

struct State {
    int maximum;
    int value;
};

// The bar as the last partial repaints left it on the screen.
QImage barOnScreen(QWidget& window, const QWidget& bar) {
    QBackingStore* store = window.backingStore();
    if (!store || store->paintDevice()->devType() != QInternal::Image)
        return {};
    const QImage screen = *static_cast<QImage*>(store->paintDevice());
    return screen.copy(QRect(bar.pos(), bar.size())).convertToFormat(QImage::Format_RGB32);
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TestQuietScrollBar : public QObject {
    Q_OBJECT
private slots:
    void repaintsWhenItsPixelsChange_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("underMouse");
        QTest::addColumn<std::vector<State>>("states");
        // Whether each state after the first repainted the bar.
        QTest::addColumn<std::vector<bool>>("repainted");
        // The frame box's empty text and its reply: its bar is too short for a handle.
        QTest::newRow("range 0, then 1, in turn")
            << 39 << false << std::vector<State>{{0, 0}, {1, 0}, {0, 0}, {1, 0}, {0, 0}}
            << std::vector<bool>{true, false, false, false};
        QTest::newRow("a handle comes and goes")
            << 150 << false << std::vector<State>{{0, 0}, {20, 0}, {0, 0}, {20, 0}}
            << std::vector<bool>{true, true, true};
        QTest::newRow("the handle moves")
            << 150 << false << std::vector<State>{{20, 0}, {20, 10}, {20, 0}, {20, 10}}
            << std::vector<bool>{true, true, true};
        QTest::newRow("same pixels, other pixels, then the first again")
            << 39 << false << std::vector<State>{{0, 0}, {1, 0}, {20, 5}, {0, 0}, {1, 0}}
            << std::vector<bool>{true, true, true, false};
        // Under the mouse the style draws hover parts that no kept look has.
        QTest::newRow("under the mouse")
            << 39 << true << std::vector<State>{{0, 0}, {1, 0}, {0, 0}, {1, 0}}
            << std::vector<bool>{true, true, true};
    }

    void repaintsWhenItsPixelsChange() {
        QFETCH(int, height);
        QFETCH(bool, underMouse);
        QFETCH(std::vector<State>, states);
        QFETCH(std::vector<bool>, repainted);
        QWidget window;
        window.resize(100, 200);
        QuietScrollBar bar(Qt::Vertical, &window);
        bar.setGeometry(20, 10, 14, height);
        bar.setPageStep(1);
        PaintCounter counter;
        bar.installEventFilter(&counter);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar.setAttribute(Qt::WA_UnderMouse, underMouse);

        const auto set = [&bar](const State& state) {
            bar.setRange(0, state.maximum);
            bar.setValue(state.value);
            QCoreApplication::processEvents();
        };
        set(states.front());
        for (std::size_t i = 1; i < states.size(); ++i) {
            const int before = counter.paints;
            set(states[i]);
            QCOMPARE(counter.paints > before, repainted[i - 1]);
            const QImage full = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(barOnScreen(window, bar), full);
        }
    }
};

QTEST_MAIN(TestQuietScrollBar)
#include "test_quiet_scroll_bar.moc"
