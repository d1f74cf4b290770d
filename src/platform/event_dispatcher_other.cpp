/*
 * Supplies no event dispatcher: the result is always null.
 */
#include "platform/event_dispatcher.h"

namespace tlx::platform {

std::unique_ptr<QAbstractEventDispatcher> manySocketsDispatcher() {
    // Callers must test the pointer before dereferencing it.
    return nullptr;
}

} // namespace tlx::platform
