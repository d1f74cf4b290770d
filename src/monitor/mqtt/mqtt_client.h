#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

struct mosquitto;
struct mosquitto_message;
class QSocketNotifier;

namespace tlx::monitor::mqtt {

struct ClientOptions {
    QString host;
    quint16 port = 1883;
    QString clientId;
    int keepAliveSeconds = 60;
    QString user; // empty: no login
    QString password;
    QString caFile;   // set: TLS, the broker's certificate and host name checked against it
    QString certFile; // with keyFile: the client certificate a broker may ask for
    QString keyFile;
    QString willTopic;
    QByteArray willPayload; // sent retained by the broker when the session ends unclean
    int qos = 1;
};

// One MQTT session on libmosquitto, driven by the Qt event loop: socket notifiers for reading and
// writing and a timer for keep-alive, no thread of its own. A lost or refused connection is tried
// again after FirstRetry, then twice as long each time up to LastRetry (sensor::doubledDelay).
class MqttClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds FirstRetry{1000};
    static constexpr std::chrono::milliseconds LastRetry{30000};

    explicit MqttClient(QObject* parent = nullptr);
    ~MqttClient() override;

    // Sets the session up; an empty text when it can start, else why not.
    QString configure(const ClientOptions& options);
    void start();
    // Ends the session cleanly, so the broker drops the Last Will; no further attempts.
    void stop();

    bool isConnected() const { return connected_; }
    // False while not connected: nothing piles up in memory while the broker is away.
    bool publish(const QString& topic, const QByteArray& payload, int qos, bool retain);
    bool subscribe(const QString& filter, int qos);

signals:
    void connected();
    void disconnected();
    void messageReceived(const QString& topic, const QByteArray& payload, bool retained);

private:
    static void onConnect(mosquitto* mosq, void* self, int rc);
    static void onDisconnect(mosquitto* mosq, void* self, int rc);
    static void onMessage(mosquitto* mosq, void* self, const mosquitto_message* message);
    static void onLog(mosquitto* mosq, void* self, int level, const char* text);

    void attempt();
    void readReady();
    void writeReady();
    void keepAlive();
    void serviced(int rc); // after each step of the library's loop
    void watchSocket();    // notifiers follow the library's socket and its wish to write
    void dropNotifiers();
    void scheduleRetry(const QString& reason);
    QString brokerName() const;

    mosquitto* mosq_ = nullptr;
    ClientOptions options_;
    int socket_ = -1;
    QSocketNotifier* read_ = nullptr;
    QSocketNotifier* write_ = nullptr;
    QTimer misc_;
    QTimer retry_;
    int failedAttempts_ = 0; // since the last connection, or the start
    QString refusal_;        // why the broker refused the last CONNECT
    QString libraryError_;   // the library's last error line, e.g. OpenSSL's reason
    bool running_ = false;
    bool connected_ = false;
};

} // namespace tlx::monitor::mqtt
