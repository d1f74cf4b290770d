/*
 * Keeps a TLS configuration in step with its files on disk. A change to a file or folder starts
 * settle_, and when that runs out read() loads the files and watch() renews the watched paths. A
 * failed reading leaves configuration_ alone; a good one replaces it and emits changed() only if
 * the certificates or the key differ.
 */
#include "monitor/http/tls_watch.h"

#include "monitor/service_log.h"

#include <QFileInfo>
#include <QSslKey>

#include <utility>

namespace tlx::monitor::http {

TlsWatch::TlsWatch(const WebTlsConfig& tls, QString name, QObject* parent)
    : QObject(parent), tls_(tls), name_(std::move(name)) {
    settle_.setSingleShot(true);
    // Each further change starts the 500 ms anew, so a burst of writes is read once, after its
    // last.
    settle_.setInterval(500);
    connect(&settle_, &QTimer::timeout, this, [this] {
        read();
        watch();
    });
    // A file replaced by a rename leaves the watch: its folder tells of the new one.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, &settle_, qOverload<>(&QTimer::start));
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            qOverload<>(&QTimer::start));
    // Nothing can be connected to changed() yet: the first result is had from configuration().
    read();
    watch();
}

bool TlsWatch::read() {
    TlsFileError error;
    auto configuration = readTlsFiles(tls_, &error);
    if (!configuration) {
        logLine(QStringLiteral("%1: %2: %3; the TLS settings in use stay")
                    .arg(name_, error.key, error.why));
        return false;
    }
    if (configuration_ &&
        configuration_->localCertificateChain() == configuration->localCertificateChain() &&
        configuration_->privateKey() == configuration->privateKey() &&
        configuration_->caCertificates() == configuration->caCertificates())
        return true; // another file of the folder changed
    if (configuration_)
        logLine(QStringLiteral("%1: new connections take the files as they are now (%2)")
                    .arg(name_, tls_.certFile));
    configuration_ = std::move(configuration);
    emit changed(*configuration_);
    return true;
}

void TlsWatch::watch() {
    QStringList paths{tls_.certFile, tls_.keyFile};
    if (tls_.requireClientCert)
        paths << tls_.clientCaFile;
    // Walks a copy, since appending to the list being walked could invalidate its iterators.
    for (const QString& path : QStringList(paths))
        paths << QFileInfo(path).absolutePath();
    paths.removeDuplicates();
    const QStringList watched = watcher_.files() + watcher_.directories();
    // A path that is missing now is skipped; the next settled change tries it again.
    for (const QString& path : paths)
        if (!watched.contains(path) && QFileInfo::exists(path))
            watcher_.addPath(path);
}

} // namespace tlx::monitor::http
