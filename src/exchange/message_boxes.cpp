/*
 * Counts a box as open for as long as present() runs, nested boxes included, even if it throws.
 */
#include "exchange/message_boxes.h"

namespace tlx {

void MessageBoxes::show(const MessageBoxSpec& spec) {
    struct OpenGuard {
        int& count;
        explicit OpenGuard(int& c) : count(c) { ++count; }
        ~OpenGuard() { --count; }
        OpenGuard(const OpenGuard&) = delete;
        OpenGuard& operator=(const OpenGuard&) = delete;
    } guard(open_);
    present(spec);
}

} // namespace tlx
