#pragma once

#include <QElapsedTimer>
#include <QString>

namespace tlx::cli {

// A one-line progress bar with the time left, redrawn in place on standard output; it draws
// nothing when standard output is not a terminal.
class ProgressBar {
public:
    explicit ProgressBar(int total);

    // done and total in any unit of work, such as the longest time each step may take.
    void show(int done, const QString& label);
    // Clears the line so that the results start on a clean one.
    void clear();

private:
    int total_;
    bool terminal_;
    bool drawn_ = false;
    QElapsedTimer clock_;
};

} // namespace tlx::cli
