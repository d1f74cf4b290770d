/*
 * Sends the monitor's log lines through Qt's message handler and, once logToFile has been called,
 * into a file of limited size. The handler serves the whole process, so messages from Qt itself
 * land in the file too.
 */
#include "monitor/service_log.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace tlx::monitor {
namespace {

// Every thread's lines go through one file, one line at a time.
struct LogFile {
    std::mutex mutex;
    QFile file;
    qint64 limit = 0;

    bool open() { return file.open(QIODevice::WriteOnly | QIODevice::Append); }

    void write(const QString& text) {
        const std::lock_guard lock(mutex);
        // Checked before writing, so a file just under the limit still takes one whole line and
        // may end slightly past it.
        if (file.size() >= limit) {
            const QString path = file.fileName();
            file.close();
            // QFile::rename does not overwrite, so the older file has to go first.
            QFile::remove(path + QStringLiteral(".1"));
            QFile::rename(path, path + QStringLiteral(".1"));
            if (!open())
                return;
        }
        file.write(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + ' ' +
                   text.toUtf8() + '\n');
        file.flush();
    }
};

LogFile* logFile = nullptr; // lives to the program's end: threads may log while it ends

void toFile(QtMsgType, const QMessageLogContext&, const QString& text) {
    logFile->write(text);
}

} // namespace

void logLine(const QString& text) {
    qInfo().noquote() << text;
}

void logToFile(const QString& path, qint64 limit) {
    auto* log = new LogFile;
    log->limit = limit;
    log->file.setFileName(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!log->open()) {
        // Still goes through the handler in place before this call.
        logLine(QStringLiteral("cannot write the log %1: %2").arg(path, log->file.errorString()));
        delete log;
        return;
    }
    LogFile* previous = logFile;
    // Set before the handler is installed, because toFile uses the pointer without a check.
    logFile = log;
    qInstallMessageHandler(toFile);
    delete previous;
}

} // namespace tlx::monitor
