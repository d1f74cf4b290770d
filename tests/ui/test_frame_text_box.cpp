// The frame box keeps a text it has shown before out of its document while nobody works in it.
// Whatever a user then does with the box must find it as a box that took every text at once:
// each row does the same to the frame box and to a plain box given the same texts, and compares
// what both show and hold.
#include "ui/fonts.h"
#include "ui/frame_text_box.h"
#include "ui/quiet_scroll_bar.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <functional>

using namespace tlx;

namespace {

// Reply and OtherReply are both 11 bytes, 33 characters with the leading spaces, so they differ in
// digits and not in length.
const QString Reply = QStringLiteral(" 01 03 06 08 55 13 5E 00 64 C8 D8");
const QString OtherReply = QStringLiteral(" 01 03 06 09 C4 17 70 00 64 D5 B9");
// 600 characters, far more than the box of setUp() can show at once, so the scroll bar gets a
// range.
const QString LongReply = QStringLiteral(" 5A").repeated(200);

// Everything a user or a program can see of a box.
struct Seen {
    // For the frame box this comes from its text(), not from its document, which may still hold an
    // older text.
    QString text;
    // Equal to the anchor when nothing is selected.
    int position = 0;
    int anchor = 0;
    QString selected;
    int minimum = 0, maximum = 0, page = 0, value = 0;
    bool undo = false;
    // The viewport's pixels only; the scroll bar is compared through its four numbers instead.
    QImage look;
    QString clipboard;
    // This and accessibleText stay empty on both sides except in the rows that set the matching
    // property on the box.
    QString menu;
    QString accessibleText;

    // Compares member by member, the image by its pixels, so a member added to Seen is checked
    // without further code.
    bool operator==(const Seen&) const = default;
};

// Leaves out the look: when a failure prints two equal halves, the difference is in the pixels.
QString describe(const Seen& s) {
    return QStringLiteral("text \"%1\" cursor %2/%3 selected \"%4\" bar %5-%6 page %7 value %8 "
                          "undo %9 clipboard \"%10\" menu [%11] accessible \"%12\"")
        .arg(s.text)
        .arg(s.position)
        .arg(s.anchor)
        .arg(s.selected)
        .arg(s.minimum)
        .arg(s.maximum)
        .arg(s.page)
        .arg(s.value)
        .arg(s.undo)
        .arg(s.clipboard, s.menu, s.accessibleText);
}

using Show = std::function<void(const QString&)>;
using Action = std::function<void(QPlainTextEdit&, const Show&)>;

// The frame box's set-up in the window, here for both boxes.
void setUp(QPlainTextEdit& box) {
    QFont hex = windowFont();
    hex.setStyleStrategy(QFont::PreferNoShaping);
    box.setFont(hex);
    // A bar that is always there keeps the viewport's width, and so the line breaks, the same for
    // short and long texts.
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.resize(217, 41);
}

void settle() {
    // A paint, then the look kept after it.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The context menu's entries after a right click, read while it is open, then closed.
QString contextMenuOf(QPlainTextEdit& box) {
    // QTest's click sends only the mouse press and release, so the context menu event is sent by
    // hand at the same point. The edit's menu pops up without blocking, which is why it can be
    // read right after sendEvent().
    const QPoint at(20, 10);
    QTest::mouseClick(box.viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, box.viewport()->mapToGlobal(at));
    QApplication::sendEvent(box.viewport(), &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return QStringLiteral("no menu");
    QString entries;
    for (const QAction* action : menu->actions()) {
        // An enabled entry is followed by a plus and a disabled one by a minus, so the compared
        // string also shows which actions the box offers.
        if (!action->isSeparator())
            entries += action->text() + (action->isEnabled() ? "+ " : "- ");
    }
    // An open popup would still be the active one when the next box or row is tried.
    menu->close();
    return entries;
}

void wheel(QWidget& over, int degrees) {
    const QPointF at(over.width() / 2, 10);
    // Qt counts the angle in eighths of a degree and a negative one scrolls towards the end: 15
    // degrees give -120, one notch of a common mouse, and 45 give -360. The pixel delta is left
    // empty, so the angle decides.
    QWheelEvent event(at, over.mapToGlobal(at), {}, QPoint(0, -degrees * 8), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&over, &event);
}

void dropText(QPlainTextEdit& box, const QString& text) {
    // The three events below only point to this data, so it has to outlive the last of them.
    QMimeData data;
    data.setText(text);
    const QPoint at(30, 10);
    // Enter, move and drop go out in the order of a real drag, all at one point, so the text lands
    // at the character under it.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(box.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(box.viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(box.viewport(), &drop);
}

} // namespace

// Lets QTest store an Action in a table column and QFETCH take it out. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Action)

class TestFrameTextBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerFontSubstitutions(); }

    // An action runs once per box and sees it only as a QPlainTextEdit. A row that needs a new
    // text calls show, which leads to showText() or setPlainText() depending on the box.
    void worksAsABoxGivenEveryText_data() {
        QTest::addColumn<Action>("action");
        QTest::newRow("left alone") << Action([](QPlainTextEdit&, const Show&) {});
        // A text whose look the box has not kept yet, painted while it waits outside the
        // document, and the next text before the box keeps the look.
        QTest::newRow("texts back to back") << Action([](QPlainTextEdit& box, const Show& show) {
            const auto paint = [&box] {
                // Delivers the window's pending repaint and no other kind of posted event, so work
                // queued for after the paint is still waiting when the next text comes.
                QCoreApplication::sendPostedEvents(box.window(), QEvent::UpdateRequest);
            };
            for (int i = 0; i < 3; ++i) {
                show(OtherReply);
                paint();
                show(QString());
                paint();
            }
            // Left unpainted here; the settle() after the action draws it.
            show(OtherReply);
        });
        QTest::newRow("click in the text") << Action([](QPlainTextEdit& box, const Show&) {
            QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(60, 8));
        });
        QTest::newRow("drag over the text selects") << Action([](QPlainTextEdit& box, const Show&) {
            QTest::mousePress(box.viewport(), Qt::LeftButton, {}, QPoint(4, 6));
            // The move itself presses no button; the left one given as held is what makes it a
            // drag.
            QMouseEvent move(QEvent::MouseMove, QPointF(150, 20),
                             box.viewport()->mapToGlobal(QPointF(150, 20)), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(box.viewport(), &move);
            QTest::mouseRelease(box.viewport(), Qt::LeftButton, {}, QPoint(150, 20));
        });
        QTest::newRow("double click selects a byte")
            << Action([](QPlainTextEdit& box, const Show&) {
                   QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, QPoint(40, 8));
               });
        QTest::newRow("select all and copy") << Action([](QPlainTextEdit& box, const Show&) {
            box.setFocus(Qt::TabFocusReason);
            QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
        });
        QTest::newRow("keys move and select") << Action([](QPlainTextEdit& box, const Show&) {
            box.setFocus(Qt::TabFocusReason);
            // With the 33 characters of Reply the cursor goes to 33, then back twice with Shift:
            // anchor 33, position 31, "D8" selected.
            QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(&box, Qt::Key_Left, Qt::ShiftModifier);
            QTest::keyClick(&box, Qt::Key_Left, Qt::ShiftModifier);
        });
        QTest::newRow("typing") << Action([](QPlainTextEdit& box, const Show&) {
            box.setFocus(Qt::TabFocusReason);
            // The typed characters go after the 33 of Reply, giving 36 and a document that can
            // undo.
            QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(&box, QStringLiteral(" 7F"));
        });
        QTest::newRow("a new text while the box has focus")
            << Action([](QPlainTextEdit& box, const Show& show) {
                   box.setFocus(Qt::TabFocusReason);
                   // Moves the cursor off the start, so the row also shows where a new text leaves
                   // it.
                   QTest::keyClick(&box, Qt::Key_Right);
                   show(LongReply);
               });
        QTest::newRow("context menu") << Action(
            [](QPlainTextEdit& box, const Show&) { box.setProperty("menu", contextMenuOf(box)); });
        QTest::newRow("wheel") << Action(
            [](QPlainTextEdit& box, const Show&) { wheel(*box.viewport(), 15); });
        QTest::newRow("wheel over the scroll bar") << Action(
            [](QPlainTextEdit& box, const Show&) { wheel(*box.verticalScrollBar(), 15); });
        QTest::newRow("wheel over a long text")
            << Action([](QPlainTextEdit& box, const Show& show) {
                   show(LongReply);
                   // Lets the long text be painted and its range reach the bar before the wheel
                   // turns.
                   settle();
                   wheel(*box.viewport(), 45);
               });
        QTest::newRow("scroll bar's arrow") << Action([](QPlainTextEdit& box, const Show&) {
            QScrollBar* bar = box.verticalScrollBar();
            // Three pixels above the bar's lower end, in the middle of its width.
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
        });
        QTest::newRow("text dropped on it") << Action(
            [](QPlainTextEdit& box, const Show&) { dropText(box, QStringLiteral("AA")); });
        // From 217 by 41 to narrower and taller: the lines break elsewhere, and a look kept for
        // the old size no longer fits.
        QTest::newRow("resized") << Action(
            [](QPlainTextEdit& box, const Show&) { box.resize(160, 60); });
        QTest::newRow("new font") << Action([](QPlainTextEdit& box, const Show&) {
            QFont larger = box.font();
            larger.setPointSizeF(larger.pointSizeF() * 1.5);
            box.setFont(larger);
        });
        QTest::newRow("assistive technology") << Action([](QPlainTextEdit& box, const Show&) {
            QAccessible::setActive(true);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
            QAccessibleTextInterface* text = accessible ? accessible->textInterface() : nullptr;
            // "none" tells a box without a text interface from one that reports an empty text.
            box.setProperty("accessible",
                            text ? text->text(0, text->characterCount()) : QStringLiteral("none"));
            // Switched off again, as the setting belongs to the whole process and would reach the
            // rows that follow.
            QAccessible::setActive(false);
        });
    }

    void worksAsABoxGivenEveryText() {
        QFETCH(Action, action);
        QWidget window;
        window.resize(500, 200);
        // The boxes and the button are children of the window yet live on the stack. Declared
        // after it, they are destroyed first and leave its child list, so the window doesn't
        // delete them.
        FrameTextBox frameBox(QString(), &window);
        QPlainTextEdit plain(&window);
        // Gives the plain box the same class of scroll bar as the frame box, so that the bar is no
        // source of difference.
        plain.setVerticalScrollBar(new QuietScrollBar(Qt::Vertical, &plain));
        for (QPlainTextEdit* box : {static_cast<QPlainTextEdit*>(&frameBox), &plain})
            setUp(*box);
        // Beside the frame box, which is 217 wide, so neither covers the other.
        plain.move(250, 0);
        // Focus elsewhere, as on 单次 in the window.
        QPushButton elsewhere(&window);
        elsewhere.move(0, 100);
        elsewhere.setFocus();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const auto bothShow = [&](const QString& text) {
            frameBox.showText(text);
            plain.setPlainText(text);
            settle();
        };
        // Each text once, then the empty box and the first again: the frame box has them all.
        for (const QString& text : {Reply, QString(), LongReply, QString(), Reply})
            bothShow(text);
        // The precondition of every row: if the document already held the last text, both boxes
        // would be in the same state and the comparison would prove nothing.
        QVERIFY2(frameBox.document()->toPlainText() != frameBox.text(),
                 "the frame box's last text is not waiting outside its document");

        const auto seen = [](QPlainTextEdit& box, const Show& show, const Action& act) {
            // The clipboard is shared by both boxes; without this, a copy made from the first
            // could pass as one made from the second.
            QGuiApplication::clipboard()->clear();
            act(box, show);
            settle();
            const QScrollBar* bar = box.verticalScrollBar();
            const auto* frame = qobject_cast<FrameTextBox*>(&box);
            // The values follow the order of Seen's members and are read from left to right, after
            // the action has settled.
            return Seen{frame ? frame->text() : box.toPlainText(),
                        box.textCursor().position(),
                        box.textCursor().anchor(),
                        box.textCursor().selectedText(),
                        bar->minimum(),
                        bar->maximum(),
                        bar->pageStep(),
                        bar->value(),
                        box.document()->isUndoAvailable(),
                        box.viewport()->grab().toImage(),
                        QGuiApplication::clipboard()->text(),
                        box.property("menu").toString(),
                        box.property("accessible").toString()};
        };
        // The frame box goes through action and reading before the plain box starts, so the two
        // never compete for focus, popup or clipboard.
        const Seen ofFrameBox = seen(
            frameBox, [&](const QString& t) { frameBox.showText(t); }, action);
        const Seen ofPlain = seen(
            plain, [&](const QString& t) { plain.setPlainText(t); }, action);
        QVERIFY2(ofFrameBox == ofPlain,
                 qPrintable(describe(ofFrameBox) + "\nagainst\n" + describe(ofPlain)));
    }
};

QTEST_MAIN(TestFrameTextBox)
#include "test_frame_text_box.moc"
