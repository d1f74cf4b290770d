// A process holding one bridge, so that a test can kill it: bridge_host PORT.
#include "monitor/mqtt/mqtt_bridge.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace tlx::monitor;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    MonitorConfig config;
    config.lines = {LineConfig{QStringLiteral("hall 1"), {}, 9600, {}, {}, 1, {{1, {}, {}}}}};
    // A missing or non-numeric argument gives port 0.
    config.mqtt.port = quint16(app.arguments().value(1).toUInt());
    config.mqtt.clientId = QStringLiteral("test-monitor");
    config.mqtt.keepAliveSeconds = 5;
    StationBoard board(config);
    // Recorded before the bridge exists, so the board already holds a reading when the bridge
    // starts.
    board.recordReading(QStringLiteral("hall 1"), 1,
                        {21.5, 40, 100, QDateTime::currentDateTimeUtc()});
    mqtt::MqttBridge bridge(config.mqtt, board);
    // An empty string means the bridge started; any other text goes to standard error and the
    // process ends with 1.
    const QString problem = bridge.start();
    if (!problem.isEmpty()) {
        QTextStream(stderr) << problem << '\n';
        return 1;
    }
    return app.exec();
}
