#pragma once

#include "instrumented_port.h"
#include "quiet_message_boxes.h"
#include "ui/frm_main.h"

#include <QString>

namespace tlx::bench {

// The tool's window over the real port, set up from the program folder as main() does, shown
// offscreen.
struct BenchWindow {
    explicit BenchWindow(const QString& programDir);

    InstrumentedPort port;
    QuietMessageBoxes boxes;
    FrmMain window;
};

// The application font and substitutions the tool sets before its window exists.
void setUpApplicationFonts();

} // namespace tlx::bench
