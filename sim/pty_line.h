#pragma once

#include <QByteArray>
#include <QString>

namespace tlx::sim {

// The sensor's end of a pseudo-terminal in raw mode. The program under test opens the device
// path; the simulator reads and writes the master side without blocking.
class PtyLine {
public:
    PtyLine() = default;
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // Empty on success, else the reason.
    QString open();

    // A symlink at path to the device, removed again by the destructor.
    QString link(const QString& path);

    QString devicePath() const { return devicePath_; }
    int fd() const { return master_; }

    // Everything waiting on the line.
    QByteArray readAvailable();

    // Bytes that find the line's buffer full are lost, as on a wire nobody listens to.
    void write(const QByteArray& bytes);

private:
    int master_ = -1;
    // Held open so that the master never sees a hang-up when the program closes its end.
    int slave_ = -1;
    QString devicePath_;
    QString link_;
};

} // namespace tlx::sim
