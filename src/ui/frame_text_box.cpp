#include "ui/frame_text_box.h"

#include "ui/quiet_scroll_bar.h"

#include <QBackingStore>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace tlx {
namespace {

// The empty box and a reply or two; more would be a technician scrolling through a long one.
constexpr std::size_t MaxLooks = 4;

// The backing store's own format, so that glyphs are smoothed as they are on screen.
QImage::Format screenFormat(const QWidget& widget) {
    if (const QWidget* window = widget.window(); window && window->backingStore()) {
        const QPaintDevice* device = window->backingStore()->paintDevice();
        if (device && device->devType() == QInternal::Image)
            return static_cast<const QImage*>(device)->format();
    }
    return QImage::Format_ARGB32_Premultiplied;
}

// Events that neither read nor change the document, its layout or the scroll bars.
bool leavesDocumentAlone(const QEvent& event) {
    switch (event.type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::Timer:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Move:
    case QEvent::ZOrderChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::ToolTip:
    case QEvent::StatusTip:
    case QEvent::WinIdChange:
    case QEvent::PlatformSurface:
    case QEvent::DeferredDelete:
        return true;
    case QEvent::MouseMove:
        return static_cast<const QMouseEvent&>(event).buttons() == Qt::NoButton;
    default:
        return false;
    }
}

template <typename Entries, typename Key> auto findEntry(Entries& entries, const Key& key) {
    return std::find_if(entries.begin(), entries.end(),
                        [&key](const auto& entry) { return entry.first == key; });
}

} // namespace

FrameTextBox::FrameTextBox(const QString& text, QWidget* parent)
    : QPlainTextEdit(text, parent), waiting_(text) {
    setVerticalScrollBar(new QuietScrollBar(Qt::Vertical, this));
    verticalScrollBar()->installEventFilter(this);
    QAccessible::installActivationObserver(this);
}

FrameTextBox::~FrameTextBox() {
    QAccessible::removeActivationObserver(this);
}

void FrameTextBox::showText(const QString& text) {
    // A text laid out before at this size waits in the box: its scroll bar is set as the layout
    // left it, quietly, since the scroll area and the document have nothing to follow while the
    // text is not in the document. A paint with no look kept for it builds the document; back-to-
    // back 单次 show the next request's empty box before the reply is ever painted.
    if (leftAlone() && verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn &&
        horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        const auto layout = findEntry(layouts_, layoutKey(text));
        if (layout != layouts_.end()) {
            waiting_ = text;
            documentStale_ = true;
            setExtent(layout->second);
            viewport()->update();
            return;
        }
    }
    setDocumentText(text);
}

QString FrameTextBox::text() const {
    return documentStale_ ? waiting_ : toPlainText();
}

void FrameTextBox::setDocumentText(const QString& text) {
    documentStale_ = false;
    waiting_ = text;
    setPlainText(text);
    // setPlainText leaves the same scroll bar whatever the box showed before: the text, the top
    // line and the cursor start again from the beginning.
    const LayoutKey key = layoutKey(text);
    if (findEntry(layouts_, key) != layouts_.end())
        return;
    if (layouts_.size() >= MaxLooks)
        layouts_.clear();
    layouts_.emplace_back(key, extent());
}

void FrameTextBox::buildDocument() {
    if (documentStale_)
        setDocumentText(waiting_);
}

FrameTextBox::LayoutKey FrameTextBox::layoutKey(const QString& text) const {
    return {text, viewport()->size(), viewport()->devicePixelRatio()};
}

FrameTextBox::LookKey FrameTextBox::lookKey(const QString& text, int verticalValue) const {
    const QWidget* area = viewport();
    return {text,
            area->size(),
            area->devicePixelRatio(),
            verticalValue,
            horizontalScrollBar()->value(),
            static_cast<int>(palette().currentColorGroup()),
            palette().cacheKey(),
            area->palette().cacheKey(),
            static_cast<int>(layoutDirection()),
            isEnabled()};
}

bool FrameTextBox::leftAlone() const {
    return !hasFocus() && !textCursor().hasSelection() && !dragOver_ &&
           extraSelections().isEmpty() && !QAccessible::isActive();
}

bool FrameTextBox::hasLook(const LookKey& key) const {
    return findEntry(looks_, key) != looks_.cend();
}

FrameTextBox::Extent FrameTextBox::extent() const {
    const QScrollBar* bar = verticalScrollBar();
    return {bar->minimum(), bar->maximum(), bar->pageStep(), bar->singleStep(), bar->value()};
}

void FrameTextBox::setExtent(const Extent& extent) {
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker quiet(bar);
    const auto [minimum, maximum, page, step, value] = extent;
    bar->setRange(minimum, maximum);
    bar->setPageStep(page);
    bar->setSingleStep(step);
    bar->setValue(value);
}

bool FrameTextBox::event(QEvent* event) {
    if (!leavesDocumentAlone(*event))
        buildDocument();
    return QPlainTextEdit::event(event);
}

void FrameTextBox::paintEvent(QPaintEvent* event) {
    if (drawingLook_ || !leftAlone()) {
        buildDocument();
        QPlainTextEdit::paintEvent(event);
        return;
    }
    const auto look = findEntry(looks_, lookKey(text(), verticalScrollBar()->value()));
    if (look == looks_.end()) {
        buildDocument();
        QPlainTextEdit::paintEvent(event);
        if (!keepPosted_) {
            keepPosted_ = true;
            QMetaObject::invokeMethod(this, &FrameTextBox::keepLook, Qt::QueuedConnection);
        }
        return;
    }
    QPainter painter(viewport());
    painter.drawImage(0, 0, look->second);
}

void FrameTextBox::keepLook() {
    keepPosted_ = false;
    if (documentStale_ || !leftAlone() || !viewport()->isVisible())
        return;
    const LookKey key = lookKey(text(), verticalScrollBar()->value());
    if (hasLook(key))
        return;
    if (looks_.size() >= MaxLooks)
        looks_.clear();
    QWidget* area = viewport();
    const qreal ratio = area->devicePixelRatio();
    QImage image((QSizeF(area->size()) * ratio).toSize(), screenFormat(*this));
    image.setDevicePixelRatio(ratio);
    drawingLook_ = true;
    area->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    drawingLook_ = false;
    looks_.emplace_back(key, image);
}

void FrameTextBox::forgetLooks() {
    looks_.clear();
    layouts_.clear();
}

void FrameTextBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange)
        forgetLooks();
    QPlainTextEdit::changeEvent(event);
}

bool FrameTextBox::viewportEvent(QEvent* event) {
    if (!leavesDocumentAlone(*event))
        buildDocument();
    // A drag over the box draws where it would drop.
    if (event->type() == QEvent::DragEnter)
        dragOver_ = true;
    else if (event->type() == QEvent::DragLeave || event->type() == QEvent::Drop)
        dragOver_ = false;
    return QPlainTextEdit::viewportEvent(event);
}

bool FrameTextBox::eventFilter(QObject* watched, QEvent* event) {
    // A click or the wheel on the scroll bar scrolls the document.
    if (watched == verticalScrollBar() && !leavesDocumentAlone(*event))
        buildDocument();
    return QPlainTextEdit::eventFilter(watched, event);
}

void FrameTextBox::accessibilityActiveChanged(bool active) {
    // Assistive technology reads the document.
    if (active)
        buildDocument();
}

} // namespace tlx
