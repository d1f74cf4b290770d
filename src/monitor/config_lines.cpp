/*
 * Turns the YAML list of lines into LineConfig values, recording faults at their place in the
 * document and carrying on. readLines walks the list and hands the fields of each mapping to
 * helpers, which give a value or report through the reader and leave the target as it was. The
 * sets of names and endpoint identities live for the whole walk, so repeats are found across
 * lines, while station numbers are compared within one line only. A line with a faulty field is
 * still appended, so the list may hold defaults wherever the reader holds errors.
 */
#include "monitor/config_sections.h"

#include "line/endpoint_file.h"
#include "modbus/line_open.h"
#include "monitor/line_load.h"
#include "protocol/protocol.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace tlx::monitor::configfile {
namespace {

using std::chrono::milliseconds;

// Both checks come before the two writes, so a refused name leaves target unchanged and does not
// enter names.
void readLineName(ConfigReader& reader, const Field& field, QSet<QString>& names, QString& target) {
    const auto name = reader.text(field, QStringLiteral("name"));
    if (!name)
        return;
    // The name is a Prometheus label value and an MQTT topic level.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    if (!form.match(*name).hasMatch()) {
        reader.fail(field.value.Mark(),
                    QStringLiteral("name must be 1 to 32 letters, digits, _ or -, not %1")
                        .arg(quoted(field.value)));
        return;
    }
    if (names.contains(*name)) {
        reader.fail(field.value.Mark(),
                    QStringLiteral("the line name %1 is used twice").arg(*name));
        return;
    }
    names.insert(*name);
    target = *name;
}

// The set holds the resolved identity, but target keeps the text as written. Whoever needs the
// endpoint itself must resolve target again with the same base folder, as readLines does for its
// rs485 check.
void readEndpoint(ConfigReader& reader, const Field& field, QSet<QString>& endpoints,
                  QString& target) {
    const auto endpoint = reader.text(field, QStringLiteral("port"));
    if (!endpoint)
        return;
    // As the poller will open it: a ports/comN entry beside the file may name a URL.
    const line::EndpointParse parsed = modbus::endpointFor(*endpoint, reader.baseDir());
    if (!parsed.endpoint) {
        reader.fail(field.value.Mark(),
                    QStringLiteral("port %1: %2")
                        .arg(quoted(field.value), line::endpointErrorText(parsed.error)));
        return;
    }
    // Two pollers on one line would talk over each other, however each names it.
    const QString identity = line::endpointIdentity(*parsed.endpoint);
    if (endpoints.contains(identity)) {
        reader.fail(field.value.Mark(),
                    QStringLiteral("port %1 is polled by another line already").arg(*endpoint));
        return;
    }
    endpoints.insert(identity);
    target = *endpoint;
}

std::optional<int> baud(ConfigReader& reader, const Field& field, const QString& name) {
    const auto& rates = protocol::BaudRates;
    bool ok = false;
    // A list or mapping leaves ok false, as does text that is no number, so both end in the same
    // message as a rate outside the table.
    const int value =
        field.value.IsScalar() ? QString::fromStdString(field.value.Scalar()).toInt(&ok) : 0;
    if (ok && std::find(rates.begin(), rates.end(), value) != rates.end())
        return value;
    QStringList known;
    for (const int rate : rates)
        known << QString::number(rate);
    reader.fail(field.value.Mark(), QStringLiteral("%1 must be one of %2, not %3")
                                        .arg(name, known.join(", "), quoted(field.value)));
    return std::nullopt;
}

// rs485: a mapping, {} for RTS high while sending without delays.
std::optional<line::Rs485> rs485(ConfigReader& reader, const Field& field, const QString& name) {
    Fields f;
    // An empty mapping passes here, and the settings then keep the defaults of line::Rs485.
    if (!reader.fields(field.value, name, {"rts_on_send", "delay_before", "delay_after"}, f))
        return std::nullopt;
    line::Rs485 settings;
    reader.set(
        f, "rts_on_send", settings.rtsOnSend,
        [&reader](const Field& value, const QString& key) { return reader.flag(value, key); });
    const auto delay = [&reader](const Field& value, const QString& key) {
        return reader.duration(value, key, milliseconds(0), platform::LongestRs485Delay);
    };
    reader.set(f, "delay_before", settings.delayBefore, delay);
    reader.set(f, "delay_after", settings.delayAfter, delay);
    // A refused delay is already among the reader's errors; the settings still go back, with the
    // default in its place.
    return settings;
}

// A station whose number is missing, repeated or out of range is appended all the same, with its
// default number. For the numbers 3, 5, 3 the third is an error at its own place, and stations
// still gets three entries.
void readStations(ConfigReader& reader, const YAML::Node& node, QList<StationConfig>& stations) {
    if (!node.IsSequence() || node.size() == 0) {
        reader.fail(node.Mark(),
                    QStringLiteral("stations must be a list of one station or more, not %1")
                        .arg(quoted(node)));
        return;
    }
    // Made anew for each call, so two lines may both have a station 3.
    QSet<int> seen;
    for (const YAML::Node& item : node) {
        StationConfig station;
        Fields f;
        const QString what = QStringLiteral("a station");
        if (!reader.fields(item, what, {"station", "name", "location"}, f))
            continue;
        // has comes before f["station"] because operator[] on the map would insert an empty Field
        // for a missing key.
        if (reader.has(f, "station", item, true, what)) {
            const auto number = reader.whole(f["station"], QStringLiteral("station"),
                                             protocol::FirstStation, protocol::LastStation);
            if (number && seen.contains(*number))
                reader.fail(f["station"].value.Mark(),
                            QStringLiteral("station %1 is on this line twice").arg(*number));
            else if (number) {
                seen.insert(*number);
                station.station = *number;
            }
        }
        const auto text = [&reader](const Field& field, const QString& name) {
            return reader.text(field, name);
        };
        reader.set(f, "name", station.name, text);
        reader.set(f, "location", station.location, text);
        stations.append(station);
    }
}

} // namespace

void readLines(ConfigReader& reader, const YAML::Node& node, QList<LineConfig>& lines) {
    if (!node.IsSequence() || node.size() == 0) {
        reader.fail(
            node.Mark(),
            QStringLiteral("lines must be a list of one line or more, not %1").arg(quoted(node)));
        return;
    }
    // Declared outside the loop: inside it, each line would be compared with nothing and repeats
    // would go unseen.
    QSet<QString> names;
    QSet<QString> endpoints;
    for (const YAML::Node& item : node) {
        LineConfig line;
        Fields f;
        const QString what = QStringLiteral("a line");
        if (!reader.fields(item, what,
                           {"name", "port", "baud", "interval", "timeout", "retries", "rs485",
                            "stations", "serve"},
                           f))
            continue;
        // Name and port are read first, since later steps use them: the rs485 check needs
        // line.endpoint, and warnOpenServe puts line.name in its message.
        if (reader.has(f, "name", item, true, what))
            readLineName(reader, f["name"], names, line.name);
        if (reader.has(f, "port", item, true, what))
            readEndpoint(reader, f["port"], endpoints, line.endpoint);
        reader.set(f, "baud", line.baud, [&reader](const Field& field, const QString& name) {
            return baud(reader, field, name);
        });
        reader.set(
            f, "interval", line.interval, [&reader](const Field& field, const QString& name) {
                return reader.duration(field, name, milliseconds(100), milliseconds(3'600'000));
            });
        reader.set(f, "timeout", line.timeout, [&reader](const Field& field, const QString& name) {
            return reader.duration(field, name, milliseconds(10), milliseconds(10'000));
        });
        reader.set(f, "retries", line.retries, [&reader](const Field& field, const QString& name) {
            return reader.whole(field, name, 0, 5);
        });
        reader.set(f, "rs485", line.rs485, [&reader](const Field& field, const QString& name) {
            return rs485(reader, field, name);
        });
        // An empty endpoint means that the port was missing or refused, which is reported already.
        // The port is resolved rather than searched for a URL, because a comN entry may lead to a
        // network server.
        if (line.rs485 && !line.endpoint.isEmpty()) {
            const auto parsed = modbus::endpointFor(line.endpoint, reader.baseDir());
            if (parsed.endpoint && parsed.endpoint->networked())
                reader.fail(f["rs485"].key.Mark(),
                            QStringLiteral("rs485 is for a serial line: the server behind %1 "
                                           "switches the RS-485 direction itself")
                                .arg(line.endpoint));
        }
        if (reader.has(f, "stations", item, true, what))
            readStations(reader, f["stations"].value, line.stations);
        // readServe fills a struct and returns nothing, so reader.set does not fit here. The
        // section is assigned even when it had faults, and before warnOpenServe, which looks at
        // line.serve.
        if (f.count("serve") != 0) {
            ServeConfig serve;
            readServe(reader, f["serve"].value, serve);
            line.serve = serve;
            warnOpenServe(reader, f["serve"].key, line);
        }
        // Asked last, when the fields of the line have been read. A heavy load is only a warning,
        // so it adds nothing to the reader's errors.
        if (const QString load = lineLoadWarning(line, reader.baseDir()); !load.isEmpty())
            reader.warn(item.Mark(), load);
        lines.append(line);
    }
}

} // namespace tlx::monitor::configfile
