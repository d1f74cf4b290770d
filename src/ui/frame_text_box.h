#pragma once

#include <QAccessible>
#include <QImage>
#include <QPlainTextEdit>

#include <tuple>
#include <vector>

namespace tlx {

// The frame text box (txtState). At every poll it shows the same two texts in turn, empty at the
// request and the reply's bytes at the reply, and building the document, laying it out and
// drawing the glyphs cost more than the rest of the tick. While nobody works in the box (no
// focus, no selection, no drag over it, no assistive technology) it draws each look of its text
// area once, on an image outside any paint, and then copies it; a text it has shown before then
// only sets the scroll bar as its layout did and waits in the box, built into the document at
// the first event that could reach the document (a click, the wheel, focus, a resize...) or at
// a paint with no look kept for it.
class FrameTextBox : public QPlainTextEdit, private QAccessible::ActivationObserver {
    Q_OBJECT
public:
    explicit FrameTextBox(const QString& text, QWidget* parent = nullptr);
    ~FrameTextBox() override;

    // setPlainText, the document built now or once someone works in the box.
    void showText(const QString& text);
    // The text shown, built into the document or not.
    QString text() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The vertical scroll bar as a layout of the text leaves it: range, page, step and value.
    using Extent = std::tuple<int, int, int, int, int>;
    // What a layout depends on besides the font and style, whose change forgets every layout.
    using LayoutKey = std::tuple<QString, QSize, qreal>;
    // Everything the drawing of the text area depends on while the box is left alone, but for
    // its font and style: a change of either forgets every look.
    using LookKey = std::tuple<QString, QSize, qreal, int, int, int, qint64, qint64, int, bool>;

    LayoutKey layoutKey(const QString& text) const;
    LookKey lookKey(const QString& text, int verticalValue) const;
    bool leftAlone() const;
    bool hasLook(const LookKey& key) const;
    Extent extent() const;
    void setExtent(const Extent& extent);
    // The text waiting in the box goes into the document, as setPlainText would have put it.
    void buildDocument();
    void setDocumentText(const QString& text);
    // Draws the current look on an image; posted from a paint, which an image drawn inside it
    // would disturb.
    void keepLook();
    void forgetLooks();
    void accessibilityActiveChanged(bool active) override;

    QString waiting_;
    bool documentStale_ = false;
    std::vector<std::pair<LayoutKey, Extent>> layouts_;
    std::vector<std::pair<LookKey, QImage>> looks_;
    bool drawingLook_ = false;
    bool keepPosted_ = false;
    bool dragOver_ = false;
};

} // namespace tlx
