#pragma once

#include "monitor/config_reader.h"
#include "monitor/monitor_config.h"

#include <yaml-cpp/yaml.h>

#include <optional>
#include <utility>

namespace tlx::monitor::configfile {

// The sections of the file, each checked in the file named for it.

// config_lines.cpp: the lines, their ports and their stations, and each line's load.
void readLines(ConfigReader& reader, const YAML::Node& node, QList<LineConfig>& lines);
// config_http.cpp: the address /metrics and the page listen on, and the web configuration's file.
void readHttp(ConfigReader& reader, const YAML::Node& node, HttpConfig& http);
// config_http.cpp: "listen", an address and a port; example is the port its message shows.
std::optional<std::pair<QString, quint16>> listenAddress(ConfigReader& reader, const Field& field,
                                                         quint16 example);
// config_serve.cpp: how a line is shared over Modbus TCP (its serve section).
void readServe(ConfigReader& reader, const YAML::Node& node, ServeConfig& serve);
// config_serve.cpp: the warning for a shared line that lets clients beyond this machine write
// without TLS, at where.
void warnOpenServe(ConfigReader& reader, const YAML::Node& where, const LineConfig& line);
// config_http.cpp: the warning for a port beyond this machine that anyone may ask, at where.
void warnOpenHttp(ConfigReader& reader, const YAML::Node& where, const HttpConfig& http);
// config_web.cpp: the web configuration file at path (TLS, users, headers, rate limit); its
// faults carry its own name, place and file names relative to its own folder.
void readWebConfig(ConfigReader& reader, const QString& path, WebConfig& web);
// config_mqtt.cpp: the broker, the login files and every topic name.
void readMqtt(ConfigReader& reader, const YAML::Node& node, MqttConfig& mqtt);
// config_history.cpp: the page's history file and its retention.
void readHistory(ConfigReader& reader, const YAML::Node& node, HistoryConfig& history);

} // namespace tlx::monitor::configfile
