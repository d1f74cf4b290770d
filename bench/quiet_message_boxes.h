#pragma once

#include "exchange/message_boxes.h"

#include <cstdio>

namespace tlx::bench {

// A box would stop a benchmark; its text goes to stderr instead and is counted.
class QuietMessageBoxes : public MessageBoxes {
public:
    int shown = 0;

protected:
    void present(const MessageBoxSpec& spec) override {
        ++shown;
        std::fprintf(stderr, "message box: %s\n", qPrintable(spec.text));
    }
};

} // namespace tlx::bench
