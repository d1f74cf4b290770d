#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <memory>

// The terminal the command line runs in: whether output goes to one, and standard input.
namespace tlx::platform {

// Whether standard output is a terminal: a progress bar is drawn only there.
bool standardOutputIsTerminal();

// A console shows the UTF-8 the program writes ("°C", the Chinese messages) until it ends.
void useUtf8Console();

// Standard input as it arrives, read in the event loop.
class StandardInput : public QObject {
    Q_OBJECT
public:
    explicit StandardInput(QObject* parent = nullptr);
    ~StandardInput() override;

signals:
    void received(const QByteArray& bytes);
    void ended();

private:
    void onReadable();

    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tlx::platform
