#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// mosquitto_sub, the broker's own client, as a witness of what reached the broker.
class MqttSubscriber {
public:
    struct Message {
        QString topic;
        QByteArray payload;
        bool retained = false;
    };

    ~MqttSubscriber() {
        process_.kill();
        process_.waitForFinished(3000);
    }

    // Subscribes to FILTERS on the broker at PORT; EXTRA: login and TLS options of mosquitto_sub.
    bool start(quint16 port, const QStringList& filters, const QStringList& extra = {}) {
        QStringList arguments{QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                              QStringLiteral("-p"), QString::number(port),
                              QStringLiteral("-F"), QStringLiteral("%r %t %x")};
        for (const QString& filter : filters)
            arguments << QStringLiteral("-t") << filter;
        process_.start(QStringLiteral("mosquitto_sub"), arguments + extra);
        return process_.waitForStarted(5000);
    }

    // Takes what mosquitto_sub printed so far; call it from QTRY_ conditions.
    const QList<Message>& messages() {
        while (process_.canReadLine()) {
            const QList<QByteArray> fields = process_.readLine().trimmed().split(' ');
            if (fields.size() < 2)
                continue;
            messages_.append({QString::fromUtf8(fields.at(1)), QByteArray::fromHex(fields.value(2)),
                              fields.at(0) == "1"});
            latest_.insert(messages_.last().topic, messages_.last().payload);
        }
        return messages_;
    }

    // The last payload on TOPIC; empty when none came or the retained one was cleared.
    QByteArray latest(const QString& topic) {
        messages();
        return latest_.value(topic);
    }
    bool has(const QString& topic) {
        messages();
        return latest_.contains(topic);
    }
    qsizetype count(const QString& topic) {
        qsizetype n = 0;
        for (const Message& message : messages())
            n += message.topic == topic ? 1 : 0;
        return n;
    }

private:
    QProcess process_;
    QList<Message> messages_;
    QHash<QString, QByteArray> latest_;
};
