/*
 * Checks how the main window is laid out at start-up, along with its fixed frame, its stacked
 * status discs, its fonts, its manual link and the timer class behind polling. Expected geometry
 * is a table in twips; Qt Test feeds it row by row to controls(), which converts it to pixels and
 * compares it with the real widget. Those rows share one fixture built before the first test and
 * change nothing a later row depends on. The other window tests build their own fixture, so an
 * altered port state cannot leak between them, and the timer test needs no window.
 */
#include "support/window_fixture.h"
#include "ui/fonts.h"
#include "ui/poll_timer.h"

#include <QDesktopServices>
#include <QFontInfo>
#include <QGroupBox>
#include <QSignalSpy>
#include <QTest>

using namespace tlx;
using tlx::test::WindowFixture;

// Takes the addresses the desktop would open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // Filled in call order, so a comparison with a one-element list also proves that the link was
    // opened exactly once.
    QList<QUrl> opened;
public slots:
    // Has to stay a slot taking a QUrl: QDesktopServices finds it at run time by the name "open",
    // so a rename would compile and then fail to receive the address.
    void open(const QUrl& url) { opened << url; }
};

class TestLayout : public QObject {
    Q_OBJECT
private slots:
    // One window serves the whole controls table, which saves building a new one for every row.
    void initTestCase() { shared = std::make_unique<WindowFixture>(); }
    void cleanupTestCase() { shared.reset(); }

    // Qt Test runs this before controls() and then calls controls() once per row. The columns are
    // matched by name and type in the QFETCH lines there, so both places have to change together.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        // Plain literals keep the table readable; the loop below turns them into the QString and
        // QRect values that the columns expect.
        struct Row {
            const char* name;
            const char* parent;
            int x, y, w, h;
            const char* text;
            bool shown;
        };
        // Positions are relative to the parent named in the second column, not to the window.
        // Hidden controls are listed too, with false at the end, because they must still exist
        // with their place and text. Array elements carry their index in the name, such as
        // "txtValue(5)".
        const Row rows[] = {
            {"Frame10", "frmMain", 120, 120, 6135, 855, "MODBUS设置", true},
            {"PictureShow", "frmMain", 120, 1080, 6135, 5055, "", true},
            {"Frame11", "frmMain", 120, 6240, 6135, 1335, "数据查询操作", true},
            {"Frame5", "frmMain", 6360, 120, 4300, 900, "串口设置", true},
            {"Frame6", "frmMain", 6360, 1080, 4335, 615, "运行状态", true},
            {"Frame3", "frmMain", 6360, 1800, 4335, 3375, "传感器校正参数", true},
            {"Frame12", "frmMain", 6360, 5280, 4335, 855, "设备地址修改操作", true},
            {"Frame1", "frmMain", 6360, 6240, 4335, 1335, "二次开发命令观察窗口", true},
            {"Label8(0)", "Frame10", 120, 360, 855, 255, "设备地址", true},
            {"txtStationID", "Frame10", 960, 360, 495, 270, "1", true},
            {"Label8(3)", "Frame10", 1800, 360, 615, 255, "功能码", true},
            {"txtFunID", "Frame10", 2400, 360, 495, 270, "3", true},
            {"Label8(1)", "Frame10", 3120, 360, 855, 255, "超始地址", true},
            {"txtStartID", "Frame10", 3960, 360, 495, 270, "0", true},
            {"Label8(2)", "Frame10", 4680, 360, 735, 255, "数据长度", true},
            {"txtDataLength", "Frame10", 5400, 360, 495, 270, "3", true},
            {"lblDanWei(1)", "PictureShow", 360, 1080, 1575, 495, "温     度", true},
            {"txtValue(0)", "PictureShow", 2040, 1080, 2535, 555, "0", true},
            {"lblDanWei(3)", "PictureShow", 4680, 1080, 495, 495, "℃", true},
            {"lblDanWei(5)", "PictureShow", 360, 2550, 1575, 495, "湿     度", true},
            {"txtValue(1)", "PictureShow", 2040, 2520, 2535, 555, "0", true},
            {"lblDanWei(10)", "PictureShow", 4680, 2520, 855, 495, "%Rh", true},
            {"lblDanWei(9)", "PictureShow", 360, 4320, 1575, 495, "光照度", false},
            {"txtValue(2)", "PictureShow", 2040, 4320, 2535, 555, "0", false},
            {"lblDanWei(8)", "PictureShow", 4680, 4320, 855, 495, "LUX", false},
            {"lblDanWei(12)", "PictureShow", 120, 4920, 1575, 495, "土壤温度", true},
            {"txtValue(5)", "PictureShow", 1920, 5160, 2535, 555, "0", true},
            {"lblDanWei(11)", "PictureShow", 4560, 5040, 855, 495, "℃", true},
            {"lblDanWei(4)", "PictureShow", 6240, 6000, 495, 495, "", true},
            {"Label8(4)", "Frame11", 240, 240, 1215, 255, "定时时长(ms)", true},
            {"txtTimerSet", "Frame11", 360, 600, 615, 270, "1000", true},
            {"comDoOnce", "Frame11", 1680, 360, 1080, 600, "单次", true},
            {"cmdOneM", "Frame11", 2880, 360, 1080, 600, "循环", true},
            {"cmdStopOnce", "Frame11", 4080, 360, 960, 600, "停止", true},
            {"Label3", "Frame5", 120, 240, 615, 255, "串口号", true},
            {"Combo1", "Frame5", 720, 240, 1095, 300, "COM1", true},
            {"Label5(2)", "Frame5", 120, 600, 615, 255, "波特率", true},
            {"Combo2", "Frame5", 720, 600, 1095, 300, "9600", true},
            {"cmdCom", "Frame5", 2640, 240, 975, 495, "保存设置", true},
            {"Picture2", "Frame6", 120, 240, 900, 255, "", true},
            {"imgNotConnected", "Picture2", 360, 0, 225, 240, "", true},
            {"ImgYellow", "Picture2", 360, 0, 240, 240, "", true},
            {"imgConnected", "Picture2", 360, 0, 240, 240, "", true},
            {"lblErrCounter", "Frame6", 1320, 240, 855, 255, "0", true},
            {"lblCounter", "Frame6", 2640, 240, 855, 255, "0", true},
            {"lblsetValue(7)", "Frame3", 240, 360, 855, 255, "温度偏移", true},
            {"txtsetValue(0)", "Frame3", 1320, 360, 975, 270, "0.00", true},
            {"cmdREADS(0)", "Frame3", 2520, 360, 600, 300, "读出", true},
            {"cmdSet(0)", "Frame3", 3240, 360, 600, 300, "设置", true},
            {"Label2(8)", "Frame3", 240, 720, 1935, 255, "值-2000-2000，默认为0", true},
            {"lblsetValue(8)", "Frame3", 240, 1080, 855, 255, "湿度偏移", true},
            {"txtsetValue(1)", "Frame3", 1320, 1080, 975, 270, "0.00", true},
            {"cmdREADS(1)", "Frame3", 2520, 1080, 600, 300, "读出", true},
            {"cmdSet(1)", "Frame3", 3240, 1080, 600, 300, "设置", true},
            {"Label2(6)", "Frame3", 240, 1440, 1935, 255, "值-2000-2000，默认为0", true},
            {"lblsetValue(10)", "Frame3", 240, 1800, 1095, 255, "光照偏移", false},
            {"txtsetValue(2)", "Frame3", 1320, 1800, 975, 270, "0.00", false},
            {"cmdREADS(2)", "Frame3", 2520, 1800, 600, 300, "读出", false},
            {"cmdSet(2)", "Frame3", 3240, 1800, 600, 300, "设置", false},
            {"Label2(9)", "Frame3", 240, 2160, 2175, 255, "值-2000-2000，默认为0", false},
            {"lblsetValue(0)", "Frame3", 240, 2520, 1095, 255, "光照缩放系数", false},
            {"txtsetValue(3)", "Frame3", 1320, 2520, 975, 270, "1.0000", false},
            {"cmdREADS(3)", "Frame3", 2520, 2520, 600, 300, "读出", false},
            {"cmdSet(3)", "Frame3", 3240, 2520, 600, 300, "设置", false},
            {"Label2(0)", "Frame3", 240, 2880, 2175, 255, "值-2000-2000，默认为0", false},
            {"cmdReadRef", "Frame3", 2520, 2880, 1335, 375, "批量读参数", true},
            {"Label2(7)", "Frame12", 120, 360, 1695, 255, "将地址       改为", true},
            {"txtSetID(0)", "Frame12", 720, 360, 435, 270, "1", true},
            {"txtSetID(1)", "Frame12", 1680, 360, 555, 270, "1", true},
            {"cmdReadAdd", "Frame12", 2400, 240, 855, 375, "读地址", true},
            {"cmdChangeID", "Frame12", 3360, 240, 855, 375, "修改", true},
            {"Label1(0)", "Frame1", 120, 240, 855, 255, "发送命令:", true},
            {"txtCommand", "Frame1", 960, 240, 3255, 315, "", true},
            {"Label7", "Frame1", 120, 600, 855, 255, "接收命令:", true},
            {"txtState", "Frame1", 960, 600, 3255, 615, "", true},
            {"Label1(2)", "frmMain", 360, 7680, 3855, 255, "手册及资料下载(请点击链接)：", true},
        };
        // The control name doubles as the row's tag, so a failure names the control and a single
        // one can be run by itself. The source literals are UTF-8, hence the explicit conversion.
        for (const Row& r : rows)
            QTest::newRow(r.name) << QString::fromUtf8(r.name) << QString::fromUtf8(r.parent)
                                  << QRect(r.x, r.y, r.w, r.h) << QString::fromUtf8(r.text)
                                  << r.shown;
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, twips);
        QFETCH(QString, text);
        QFETCH(bool, shown);
        WindowFixture& f = *shared;
        // Top-level rows name "frmMain" as their parent, so the window needs that object name
        // before the parent comparison below.
        f.window->setObjectName(QStringLiteral("frmMain"));
        // The lookup must be checked before any use of w: a missing control gives null, and
        // QVERIFY2 returns from the test with its name.
        QWidget* w = f.window->control(name);
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(w->objectName(), name);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        // A twip is 1/1440 inch, which makes 15 twips one pixel at 96 dpi. Most entries divide
        // evenly, such as 6135 to 409; Frame5's width of 4300 gives 286.67 and rounds to 287.
        const auto px = [](int t) { return qRound(t / 15.0); };
        QCOMPARE(w->pos(), QPoint(px(twips.x()), px(twips.y())));
        QCOMPARE(w->width(), px(twips.width()));
        // Captions may grow downwards to fit the taller CJK lines; nothing else changes size.
        if (qobject_cast<QLabel*>(w))
            QVERIFY(w->height() >= px(twips.height()));
        else
            QCOMPARE(w->height(), px(twips.height()));
        // A group box keeps its caption in title(), so it is read directly; the fixture's text()
        // covers the other kinds of control.
        if (auto* box = qobject_cast<QGroupBox*>(w))
            QCOMPARE(box->title(), text);
        else
            QCOMPARE(f.text(name), text);
        // isVisibleTo() asks whether the control would show if the window were shown, so the
        // result does not depend on the window being on screen. It ignores overlap and clipping:
        // the three status images share one spot and all count as shown, and so does lblDanWei(4),
        // which lies outside PictureShow's area.
        QCOMPARE(w->isVisibleTo(f.window.get()), shown);
    }

    void windowFrameAndLink() {
        WindowFixture f;
        QCOMPARE(f.window->windowTitle(), FrmMain::Caption);
        QCOMPARE(f.window->size(), QSize(717, 543));
        // Equal minimum and maximum sizes are what stop the user from resizing the window.
        QCOMPARE(f.window->minimumSize(), f.window->maximumSize());
        QVERIFY(!(f.window->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(f.window->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!f.window->windowIcon().isNull());
        QCOMPARE(f.text("lblurl"), FrmMain::ManualUrl);
        QVERIFY(FrmMain::ManualUrl.startsWith("https://"));
        QVERIFY(FrmMain::ManualUrl.endsWith("/products/sensor/sht/TLX3097.html"));
        QCOMPARE(f.window->control("imgConnected")->toolTip(),
                 QStringLiteral("数据采集通讯状态指示"));
        QCOMPARE(f.window->control("lblErrCounter")->toolTip(), QStringLiteral("误码率"));
        QCOMPARE(f.window->control("lblCounter")->toolTip(), QStringLiteral("测试统计"));
    }

    // Guards the gaps in the numbering as well as the members. An added, dropped or renumbered
    // element fails here even if no row of the controls table mentions it.
    void controlArraysHoldExactlyTheirIndices() {
        WindowFixture f;
        const QList<QPair<QString, QList<int>>> arrays = {
            {"txtValue", {0, 1, 2, 5}},
            {"lblDanWei", {1, 3, 4, 5, 8, 9, 10, 11, 12}},
            {"txtsetValue", {0, 1, 2, 3}},
            {"cmdREADS", {0, 1, 2, 3}},
            {"cmdSet", {0, 1, 2, 3}},
            {"lblsetValue", {0, 7, 8, 10}},
            {"Label2", {0, 6, 7, 8, 9}},
            {"txtSetID", {0, 1}},
            {"Label8", {0, 1, 2, 3, 4}},
            {"Label1", {0, 2}},
            {"Label5", {2}},
        };
        for (const auto& [base, indices] : arrays) {
            // Runs one step past both ends of the indices in use, 0 to 12, so an element just
            // outside the range is noticed too.
            for (int i = -1; i <= 13; ++i) {
                // The returned pointer becomes a bool: null means that the window has no control
                // of that name.
                const bool present = f.window->control(QStringLiteral("%1(%2)").arg(base).arg(i));
                QVERIFY2(present == indices.contains(i),
                         qPrintable(QStringLiteral("%1(%2)").arg(base).arg(i)));
            }
        }
    }

    // The label Label2(7) leaves a gap in its sentence, and the box sits in that gap. In pixels
    // the label spans x 8 to 121 and the box 48 to 77, so they overlap, and childAt() returns
    // whichever is on top. If the label were raised above the box, it would be found instead and
    // would take the clicks.
    void addressBoxLiesOverItsSentence() {
        WindowFixture f;
        QWidget* box = f.window->control("txtSetID(0)");
        const QPoint centre = box->geometry().center();
        QCOMPARE(box->parentWidget()->childAt(centre), box);
    }

    // Follows the front disc through a change of port state, then samples pixels of the drawn
    // discs.
    void indicatorStartsRedAndBringsToFront() {
        WindowFixture f("", false);
        QCOMPARE(f.window->indicatorInFront(), Indicator::NotConnected);
        auto& ex = f.window->exchange();
        f.port.open = true;
        // No reply is delivered in this test, so the disc changes on the outcome of SendRequest()
        // itself: open port to Connected, closed port to NotConnected.
        ex.SendRequest(addressRead());
        QCOMPARE(f.window->indicatorInFront(), Indicator::Connected);
        f.port.open = false;
        ex.SendRequest(addressRead());
        QCOMPARE(f.window->indicatorInFront(), Indicator::NotConnected);
        // Pixel (8, 8) is at the middle of the 16 by 16 image and (0, 0) is a corner outside the
        // circle. The red disc's corner is transparent, while the yellow one has an opaque grey
        // corner.
        const QImage red = IndicatorStack::disc(Indicator::NotConnected).toImage();
        QCOMPARE(red.size(), QSize(16, 16));
        QCOMPARE(red.pixelColor(8, 8), QColor(255, 0, 0));
        QCOMPARE(red.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(IndicatorStack::disc(Indicator::Yellow).toImage().pixelColor(0, 0),
                 QColor(212, 208, 200));
        QCOMPARE(IndicatorStack::disc(Indicator::Connected).toImage().pixelColor(8, 8),
                 QColor(40, 250, 2));
    }

    // Ticking takes two conditions at once, enabled and an interval above 0. The steps switch each
    // one off and on in turn, and isTicking() must follow.
    void pollTimerTicksOnlyEnabledWithAnInterval() {
        PollTimer timer;
        QSignalSpy ticks(&timer, &PollTimer::Timer);
        QVERIFY(timer.isEnabled());
        QCOMPARE(timer.interval(), 0);
        QVERIFY(!timer.isTicking());
        // Runs the event loop for a while. A plain QTimer with interval 0 would fire on every
        // pass, so this proves that 0 means stopped here.
        QTest::qWait(30);
        QCOMPARE(ticks.count(), 0);
        timer.setInterval(10);
        QVERIFY(timer.isTicking());
        QVERIFY(ticks.wait(500));
        timer.setEnabled(false);
        QVERIFY(!timer.isTicking());
        // A new interval must not restart a disabled timer; it takes effect at the
        // setEnabled(true) that follows.
        timer.setInterval(20);
        QVERIFY(!timer.isTicking());
        timer.setEnabled(true);
        QVERIFY(timer.isTicking());
        timer.setInterval(0);
        QVERIFY(!timer.isTicking());
    }

    void chineseUsesSimplifiedGlyphFonts() {
        WindowFixture f;
        for (const char* name :
             {"comDoOnce", "txtValue(0)", "lblDanWei(1)", "Label1(2)", "Label8(0)"}) {
            // QFontInfo reports the font actually matched on this machine, not the one requested,
            // so the test needs a suitable font installed.
            const QString family = QFontInfo(f.window->control(name)->font()).family();
            // The inner brackets in the message matter: they build a QString first, since two
            // plain character pointers cannot be added.
            QVERIFY2(family.contains("CJK SC") || family.contains("WenQuanYi"),
                     qPrintable(name + (": " + family)));
        }
    }

    void manualLinkOpensItsPage() {
        WindowFixture f;
        UrlSink sink;
        // The handler is global to the process and replaces the desktop's browser for https
        // addresses, so nothing is really opened.
        QDesktopServices::setUrlHandler("https", &sink, "open");
        f.window->lblurl_Click();
        // Removed before the comparison, because a failing QCOMPARE returns at once and would
        // leave the handler pointing at a destroyed sink.
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(sink.opened, QList<QUrl>{QUrl(FrmMain::ManualUrl)});
    }

private:
    // Used by controls() alone; it is empty before initTestCase() and after cleanupTestCase().
    std::unique_ptr<WindowFixture> shared;
};

// The Q_OBJECT classes are defined in this source file, so their generated moc code has to be
// included after them.
QTEST_MAIN(TestLayout)
#include "test_layout.moc"
