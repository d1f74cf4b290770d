#pragma once

#include "exchange/message_boxes.h"

#include <QList>

#include <functional>

namespace tlx::test {

// Records each box instead of showing it; onShow runs while the box counts as open.
class RecordingMessageBoxes : public MessageBoxes {
public:
    QList<MessageBoxSpec> shown;
    std::function<void()> onShow;

    QStringList texts() const {
        QStringList t;
        for (const auto& s : shown)
            t << s.text;
        return t;
    }

protected:
    void present(const MessageBoxSpec& spec) override {
        shown << spec;
        if (onShow)
            onShow();
    }
};

} // namespace tlx::test
