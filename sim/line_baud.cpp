#include "line_baud.h"

// termios2 carries any rate (14400 has no Bnnn constant); <termios.h> would clash with it.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace tlx::sim {

int lineBaud(int masterFd) {
    termios2 settings{};
    if (::ioctl(masterFd, TCGETS2, &settings) != 0)
        return 0;
    return static_cast<int>(settings.c_ospeed);
}

} // namespace tlx::sim
