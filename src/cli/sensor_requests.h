#pragma once

#include "exchange/frame.h"

namespace tlx::cli {

// A holding register read of count registers from first.
Body registerRead(int station, int first, int count);

} // namespace tlx::cli
