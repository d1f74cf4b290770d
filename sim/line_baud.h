#pragma once

namespace tlx::sim {

// The baud rate the program at the far end of the pty set, read through the master side; 0 when
// it cannot be told.
int lineBaud(int masterFd);

} // namespace tlx::sim
