#pragma once

#include "monitor/history/history_file.h"

#include <QString>

namespace tlx::monitor::history {

// Whether the history's file takes rows now. A file that cannot be opened, written or pruned
// pauses the history, with one log line, and the file is tried again every few flushes until it
// resumes; a file that is no database is moved aside and a new one begun. Polling goes on
// throughout.
class HistoryPause {
public:
    explicit HistoryPause(HistoryFile& file) : file_(file) {}

    bool paused() const { return paused_; }
    // At each flush: whether to try the file now, always while it is not paused.
    bool due() { return !paused_ || --retryInTicks_ <= 0; }
    // The next flush tries the file, paused or not: the monitor ends.
    void retryNow() { retryInTicks_ = 1; }
    // Another file is begun: nothing of the old one's faults holds.
    void forget() { paused_ = false; }

    // Opens the file; the log says where the history is, or why it pauses.
    void open();
    // Whether what the file was asked ("open", "write", "prune") went through: a fault pauses the
    // history or moves the file aside, success after a pause resumes it.
    bool usable(const HistoryFile::Result& result, const char* doing);

private:
    void pause(const QString& why);

    HistoryFile& file_;
    int retryInTicks_ = 0; // a paused history tries again when this reaches 0
    bool paused_ = false;
};

} // namespace tlx::monitor::history
