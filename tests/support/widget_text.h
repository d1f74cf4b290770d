/*
 * Finds the kind of a control by trying casts in turn and returns its text; a null pointer or any
 * other kind of widget gives an empty string.
 */
#pragma once

#include "ui/frame_text_box.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tlx::test {

// The text a control shows, whatever its kind.
inline QString widgetText(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    // Must come before the QPlainTextEdit cast, which also matches this box: its document can lag
    // behind the text it shows.
    if (auto* box = qobject_cast<const FrameTextBox*>(w))
        return box->text();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return p->toPlainText();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QPushButton*>(w))
        return b->text();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    return {};
}

} // namespace tlx::test
