#pragma once

#include "monitor/http/tls_files.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace tlx::monitor::http {

// The TLS files of the HTTP port, read again when one of them changes on disk (a renewed
// certificate needs no restart). Files that do not serve keep the settings in use, and the log
// says why; new connections take the settings of the last good reading.
class TlsWatch : public QObject {
    Q_OBJECT
public:
    // name: what the log says the files are for ("https", "line hall: Modbus/TCP Security").
    explicit TlsWatch(const WebTlsConfig& tls, QString name = QStringLiteral("https"),
                      QObject* parent = nullptr);

    // The settings of the last good reading; none when the files never served.
    const std::optional<QSslConfiguration>& configuration() const { return configuration_; }
    // Reads the files now; true when they serve. A change is logged and signalled.
    bool read();

signals:
    void changed(const QSslConfiguration& configuration);

private:
    void watch();

    WebTlsConfig tls_;
    QString name_;
    std::optional<QSslConfiguration> configuration_;
    QFileSystemWatcher watcher_;
    QTimer settle_; // a renewal writes several files: read once they have all changed
};

} // namespace tlx::monitor::http
