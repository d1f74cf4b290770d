/*
 * Waits in a local event loop that a timer or a stop request quits; an earlier stop skips the
 * wait.
 */
#include "cli/pause.h"

#include "platform/signal_watch.h"

#include <QEventLoop>
#include <QTimer>

namespace tlx::cli {

void pause(std::chrono::milliseconds time) {
    if (platform::stopRequested())
        return;
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    platform::onStop(&loop, [&loop] { loop.quit(); });
    loop.exec();
}

} // namespace tlx::cli
