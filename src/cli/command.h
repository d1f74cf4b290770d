#pragma once

#include "cli/line_options.h"

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

namespace tlx::cli {

struct CommandContext {
    const QCommandLineParser& parser;
    QStringList arguments; // the positional arguments after the command's name
    QString settingsDir;
    LineOptions line; // read only for commands that talk to a sensor
};

struct Command {
    QString name;
    QString synopsis;    // e.g. "params set NAME VALUE"
    QString description; // the first lines of the command's --help
    bool talksToSensor = true;
    bool manyStations = false;
    void (*addOptions)(QCommandLineParser&) = nullptr;
    int (*run)(const CommandContext&) = nullptr;
    bool takesArguments = false; // positional ones after the command's name
};

QList<Command> commands();

int runPorts(const CommandContext& context);
int runRead(const CommandContext& context);
int runLog(const CommandContext& context);
void addLogOptions(QCommandLineParser& parser);
int runParams(const CommandContext& context);
int runAddress(const CommandContext& context);
void addAddressOptions(QCommandLineParser& parser);
int runScan(const CommandContext& context);
void addScanOptions(QCommandLineParser& parser);
int runDoctor(const CommandContext& context);
int runCalibrate(const CommandContext& context);
int runCommission(const CommandContext& context);
void addCommissionOptions(QCommandLineParser& parser);

} // namespace tlx::cli
