/*
 * Turns socket and timer events into libmosquitto's read, write and upkeep steps, and the
 * library's callbacks into Qt signals. configure() builds the handle, start() makes the first
 * attempt, and each step ends in serviced(), which realigns the notifiers and plans a retry when
 * the socket is gone. The callbacks run inside the library's calls and keep connected_, on which
 * publish and subscribe depend. A configure() without error has to come before start(), because
 * start() checks only that a handle exists.
 */
#include "monitor/mqtt/mqtt_client.h"

#include "monitor/service_log.h"
#include "sensor/backoff.h"

#include <QFile>
#include <QSocketNotifier>

#include <mosquitto.h>
#include <openssl/err.h>

#include <cerrno>
#include <cstring>

namespace tlx::monitor::mqtt {

namespace {

void initLibrary() {
    static const bool initialised = [] {
        mosquitto_lib_init();
        return true;
    }();
    Q_UNUSED(initialised);
}

// libmosquitto tells a TLS read that would wait from a failure by SSL_get_error, which reads this
// thread's OpenSSL error queue: an error another part left there (Qt trying an EC key as RSA
// first) would end the session. Emptied before each call that may read or write.
void clearTlsErrors() {
    ERR_clear_error();
}

QString errorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace

MqttClient::MqttClient(QObject* parent) : QObject(parent) {
    initLibrary();
    misc_.setInterval(std::chrono::seconds(1));
    connect(&misc_, &QTimer::timeout, this, &MqttClient::keepAlive);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &MqttClient::attempt);
}

MqttClient::~MqttClient() {
    // Before the handle goes, because destroying it closes the socket the notifiers watch.
    dropNotifiers();
    if (mosq_ != nullptr)
        mosquitto_destroy(mosq_);
}

QString MqttClient::configure(const ClientOptions& options) {
    options_ = options;
    dropNotifiers();
    if (mosq_ != nullptr)
        mosquitto_destroy(mosq_);
    // true asks for a clean session: the broker keeps no subscriptions between connections, so a
    // user of this class subscribes again after each connected(). The last argument comes back to
    // the static callbacks as self.
    mosq_ = mosquitto_new(options.clientId.toUtf8().constData(), true, this);
    if (mosq_ == nullptr)
        return QStringLiteral("mqtt: no session: %1").arg(errorText(MOSQ_ERR_ERRNO));
    mosquitto_connect_callback_set(mosq_, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttClient::onDisconnect);
    mosquitto_message_callback_set(mosq_, &MqttClient::onMessage);
    mosquitto_log_callback_set(mosq_, &MqttClient::onLog);

    if (!options.user.isEmpty()) {
        const int rc = mosquitto_username_pw_set(mosq_, options.user.toUtf8().constData(),
                                                 options.password.toUtf8().constData());
        if (rc != MOSQ_ERR_SUCCESS)
            return QStringLiteral("mqtt: the login is refused: %1").arg(errorText(rc));
    }
    if (!options.caFile.isEmpty()) {
        QFile ca(options.caFile);
        if (!ca.open(QIODevice::ReadOnly))
            return QStringLiteral("mqtt: ca_file %1: %2").arg(options.caFile, ca.errorString());
        for (const QString& path : {options.certFile, options.keyFile}) {
            QFile file(path);
            if (!path.isEmpty() && !file.open(QIODevice::ReadOnly))
                return QStringLiteral("mqtt: %1: %2").arg(path, file.errorString());
        }
        // The encoded paths have to live until mosquitto_tls_set returns, as it gets bare
        // pointers. An empty path becomes null, the library's sign for no client certificate.
        const QByteArray cert = QFile::encodeName(options.certFile);
        const QByteArray key = QFile::encodeName(options.keyFile);
        const int rc = mosquitto_tls_set(mosq_, QFile::encodeName(options.caFile).constData(),
                                         nullptr, cert.isEmpty() ? nullptr : cert.constData(),
                                         key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return QStringLiteral("mqtt: ca_file %1, cert_file and key_file: %2")
                .arg(options.caFile, errorText(rc));
    }
    // Has to be set before connecting, since the will travels in the CONNECT packet.
    if (!options.willTopic.isEmpty()) {
        const int rc = mosquitto_will_set(mosq_, options.willTopic.toUtf8().constData(),
                                          int(options.willPayload.size()),
                                          options.willPayload.constData(), options.qos, true);
        if (rc != MOSQ_ERR_SUCCESS)
            return QStringLiteral("mqtt: Last Will on %1: %2")
                .arg(options.willTopic, errorText(rc));
    }
    return {};
}

void MqttClient::start() {
    if (mosq_ == nullptr || running_)
        return;
    running_ = true;
    failedAttempts_ = 0;
    attempt();
}

void MqttClient::stop() {
    // First, because mosquitto_disconnect may call onDisconnect at once, and its scheduleRetry
    // must find running_ false to plan nothing.
    running_ = false;
    retry_.stop();
    if (mosq_ != nullptr && socket_ >= 0) {
        clearTlsErrors();
        mosquitto_disconnect(mosq_);
        watchSocket();
    }
}

QString MqttClient::brokerName() const {
    return QStringLiteral("%1:%2").arg(options_.host).arg(options_.port);
}

void MqttClient::attempt() {
    if (!running_)
        return;
    // Otherwise a failure now could be logged with the reason of the attempt before.
    refusal_.clear();
    libraryError_.clear();
    // Non-blocking: the TCP connection and the TLS handshake go on in readReady/writeReady.
    clearTlsErrors();
    const int rc = mosquitto_connect_async(mosq_, options_.host.toUtf8().constData(), options_.port,
                                           options_.keepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        scheduleRetry(errorText(rc));
        return;
    }
    watchSocket();
}

void MqttClient::scheduleRetry(const QString& reason) {
    if (!running_)
        return;
    const QString detail =
        libraryError_.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(libraryError_);
    libraryError_.clear();
    // With the counter at 0, 1 and 2 the delays are 1, 2 and 4 s; the sixth would be 32 s and is
    // held at 30 s. onConnect resets the counter.
    const auto delay = sensor::doubledDelay(FirstRetry, failedAttempts_++, LastRetry);
    logLine(QStringLiteral("MQTT broker %1: %2%3; next attempt in %4 s")
                .arg(brokerName(), reason, detail)
                .arg(delay.count() / 1000.0));
    retry_.start(delay);
}

void MqttClient::readReady() {
    // Also steps the TLS handshake while it runs.
    clearTlsErrors();
    serviced(mosquitto_loop_read(mosq_, 1));
}

void MqttClient::writeReady() {
    // libmosquitto moves a TLS handshake on only from its read step, whatever the socket waits for.
    clearTlsErrors();
    int rc = mosquitto_loop_read(mosq_, 1);
    // The read step may have closed the socket, and then its own result has to reach serviced
    // instead of one from a write.
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_socket(mosq_) >= 0)
        rc = mosquitto_loop_write(mosq_, 1);
    serviced(rc);
}

void MqttClient::keepAlive() {
    clearTlsErrors();
    // Sends the ping when it is due and notices a broker that no longer answers, even if the
    // socket stays silent.
    serviced(mosquitto_loop_misc(mosq_));
}

void MqttClient::serviced(int rc) {
    // Taken before watchSocket, which overwrites socket_: a descriptor was known and the library
    // now has none.
    const bool closed = socket_ >= 0 && mosquitto_socket(mosq_) < 0;
    watchSocket();
    // A failed TLS handshake closes the socket without the disconnect callback.
    if (closed && running_ && !retry_.isActive()) {
        // An active retry_ means onDisconnect has already dealt with this loss, so one loss leads
        // to one retry and one disconnected().
        const bool wasConnected = connected_;
        connected_ = false;
        scheduleRetry(errorText(rc));
        if (wasConnected)
            QMetaObject::invokeMethod(this, &MqttClient::disconnected, Qt::QueuedConnection);
    }
}

void MqttClient::watchSocket() {
    const int socket = mosquitto_socket(mosq_);
    // A changed descriptor needs new notifiers: from -1 to 7 they are created, from 7 to -1 only
    // dropped, and misc_ stays stopped without a socket.
    if (socket != socket_) {
        dropNotifiers();
        socket_ = socket;
        if (socket_ < 0)
            return;
        read_ = new QSocketNotifier(socket_, QSocketNotifier::Read, this);
        connect(read_, &QSocketNotifier::activated, this, &MqttClient::readReady);
        write_ = new QSocketNotifier(socket_, QSocketNotifier::Write, this);
        connect(write_, &QSocketNotifier::activated, this, &MqttClient::writeReady);
        misc_.start();
    }
    // An idle socket is nearly always writable, so a write notifier left on would fire without
    // end; it is on only while the library asks to write.
    if (write_ != nullptr)
        write_->setEnabled(mosquitto_want_write(mosq_));
}

void MqttClient::dropNotifiers() {
    misc_.stop();
    // They may be the sender of the running slot.
    for (QSocketNotifier* notifier : {read_, write_}) {
        if (notifier != nullptr) {
            // deleteLater acts only when control returns to the event loop; until then an enabled
            // notifier could watch a closed descriptor.
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    read_ = nullptr;
    write_ = nullptr;
    // Makes the next watchSocket treat a descriptor as new, even when the system hands out the
    // same number again.
    socket_ = -1;
}

bool MqttClient::publish(const QString& topic, const QByteArray& payload, int qos, bool retain) {
    if (!connected_)
        return false;
    clearTlsErrors();
    const int rc = mosquitto_publish(mosq_, nullptr, topic.toUtf8().constData(),
                                     int(payload.size()), payload.constData(), qos, retain);
    watchSocket();
    if (rc != MOSQ_ERR_SUCCESS)
        logLine(QStringLiteral("MQTT: publishing on %1 failed: %2").arg(topic, errorText(rc)));
    // True means that the library took the message, not that the broker has acknowledged it.
    return rc == MOSQ_ERR_SUCCESS;
}

bool MqttClient::subscribe(const QString& filter, int qos) {
    if (!connected_)
        return false;
    clearTlsErrors();
    const int rc = mosquitto_subscribe(mosq_, nullptr, filter.toUtf8().constData(), qos);
    watchSocket();
    return rc == MOSQ_ERR_SUCCESS;
}

// The callbacks run inside libmosquitto's calls; the signals leave through the event loop so
// that their receivers may publish, stop or delete freely.
void MqttClient::onConnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<MqttClient*>(self);
    // The reason is only kept here; onDisconnect reads it and plans the retry.
    if (rc != 0) {
        client->refusal_ = QStringLiteral("the broker refused the connection: %1")
                               .arg(QString::fromUtf8(mosquitto_connack_string(rc)));
        return;
    }
    client->connected_ = true;
    client->failedAttempts_ = 0;
    logLine(QStringLiteral("MQTT broker %1: connected").arg(client->brokerName()));
    QMetaObject::invokeMethod(client, &MqttClient::connected, Qt::QueuedConnection);
}

void MqttClient::onDisconnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<MqttClient*>(self);
    // Read before it is cleared, as it tells a broken session from an attempt that never got
    // through. A refusal by the broker takes precedence over both texts.
    const bool wasConnected = client->connected_;
    client->connected_ = false;
    const QString reason = !client->refusal_.isEmpty() ? client->refusal_
                           : wasConnected
                               ? QStringLiteral("connection lost (%1)").arg(errorText(rc))
                               : errorText(rc);
    client->scheduleRetry(reason);
    if (wasConnected)
        QMetaObject::invokeMethod(client, &MqttClient::disconnected, Qt::QueuedConnection);
}

void MqttClient::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* client = static_cast<MqttClient*>(self);
    const QString topic = QString::fromUtf8(message->topic);
    // The library frees the message after the callback, so topic and payload are copied for the
    // queued call. The length is explicit because a payload may hold zero bytes.
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    const bool retained = message->retain;
    QMetaObject::invokeMethod(
        client,
        [client, topic, payload, retained] {
            emit client->messageReceived(topic, payload, retained);
        },
        Qt::QueuedConnection);
}

void MqttClient::onLog(mosquitto*, void* self, int level, const char* text) {
    // level is a bit mask. Only the newest error line is kept, for scheduleRetry to add in
    // brackets after the reason.
    if ((level & MOSQ_LOG_ERR) != 0)
        static_cast<MqttClient*>(self)->libraryError_ = QString::fromUtf8(text);
}

} // namespace tlx::monitor::mqtt
