// tlx3097-cli: the sensor's readings, log, calibration and address from the command line.
#include "app/settings_folder.h"
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/line_options.h"
#include "platform/console.h"
#include "platform/event_dispatcher.h"
#include "platform/signal_watch.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

using namespace tlx::cli;

namespace {

const QString Help = QStringLiteral("help");
const QString Version = QStringLiteral("version");

// Shared by the program's help and each command's. The numbers are written out by hand, so a
// change to the exit codes has to be repeated here.
QString exitCodesText() {
    return Cli::tr("Exit codes: 0 success, 2 usage error (nothing was sent), 3 port error, 4 no "
                   "answer, 5 bad reply (CRC, exception), 6 verification failed, 7 output error "
                   "(a file or standard output could not be written), 8 interrupted (SIGINT, "
                   "SIGTERM, SIGHUP).");
}

// Both parsing passes add these, and since they use parse(), which neither prints nor exits, the
// callers must test for the two options themselves.
void addHelpAndVersion(QCommandLineParser& parser) {
    parser.addOption({{QStringLiteral("h"), Help}, Cli::tr("Show this help.")});
    parser.addOption({{QStringLiteral("v"), Version}, Cli::tr("Show the version.")});
}

QString programHelp(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    text += QLatin1Char('\n') + Cli::tr("Commands:") + QLatin1Char('\n');
    for (const Command& command : commands())
        text += QStringLiteral("  %1\n      %2\n").arg(command.synopsis, command.description);
    text += QLatin1Char('\n') + Cli::tr("Run tlx3097-cli COMMAND --help for a command's options.") +
            QLatin1Char('\n') + exitCodesText() + QLatin1Char('\n');
    return text;
}

// Drops a single trailing newline: a text ending in two keeps one.
void printText(const QString& text) {
    printResult(text.endsWith(QLatin1Char('\n')) ? text.chopped(1) : text);
}

// A failed write to standard output fails the command too; with --json a failure also ends
// standard output with one object that says why.
int concluded(int code, bool json) {
    // The object repeats the last message, so a caller prints its reason before it comes here. It
    // is written ahead of the output check below, so that a failure to write it is noticed too.
    if (json && code != Success && !jsonEndingPrinted())
        printJson({{QStringLiteral("error"), lastMessage()}, {QStringLiteral("exit"), code}});
    if (outputFailure().isEmpty())
        return code;
    printMessage(Cli::tr("Cannot write to standard output: %1.").arg(outputFailure()));
    // An earlier failure keeps its own code: 4 stays 4, while 0 becomes OutputError.
    return code == Success ? OutputError : code;
}

// A negative number ("-1.5") is a value, never an option: it goes behind "--" so the parser
// keeps it as a positional argument, unless it is the value of the option before it. Every
// long option but --json, --help and --version takes a value.
QStringList negativeValuesAsPositional(const QStringList& arguments) {
    static const QRegularExpression negative(QStringLiteral("^-[0-9.]"));
    static const QStringList flags{QStringLiteral("--json"), QStringLiteral("--help"),
                                   QStringLiteral("--version")};
    // A caller who already wrote "--" has separated the values, so the list is left alone.
    if (arguments.contains(QStringLiteral("--")))
        return arguments;
    QStringList options;
    QStringList values;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const QString previous = i > 0 ? arguments[i - 1] : QString();
        // After "--name" a "-1.5" is that option's value and stays put; after "--name=2" or
        // "--json" it is a positional value.
        const bool optionValue = previous.startsWith(QLatin1String("--")) &&
                                 !previous.contains(QLatin1Char('=')) && !flags.contains(previous);
        // The first entry is the program's own name, which the parser skips, so it has to stay in
        // front.
        if (i > 0 && negative.match(arg).hasMatch() && !optionValue)
            values.append(arg);
        else
            options.append(arg);
    }
    if (values.isEmpty())
        return arguments;
    // For example, the arguments 3 -1.5 --json become 3 --json -- -1.5, so that options written
    // after the number are still read as options.
    return options + QStringList{QStringLiteral("--")} + values;
}

// Parses the whole command line a second time, now with the command's own options known. The
// checks run from help and version through line options to stray arguments, and the command runs
// only when all have passed.
int runCommand(const Command& command, const QStringList& arguments, const QString& settingsDir) {
    QCommandLineParser parser;
    parser.setApplicationDescription(command.description);
    parser.addPositionalArgument(
        command.name, Cli::tr("The command, then its arguments as the usage line shows them."),
        command.synopsis);
    addHelpAndVersion(parser);
    if (command.talksToSensor)
        addLineOptions(parser);
    else
        parser.addOption({QStringLiteral("json"), Cli::tr("Print the result as JSON.")});
    if (command.addOptions)
        command.addOptions(parser);
    const bool takesJson = command.name != QLatin1String("log");
    if (!parser.parse(negativeValuesAsPositional(arguments))) {
        printMessage(parser.errorText() + QLatin1Char(' ') +
                     Cli::tr("See: tlx3097-cli %1 --help").arg(command.name));
        // The parse failed, so the raw arguments are searched for --json instead of asking the
        // parser.
        return concluded(UsageError, takesJson && arguments.contains(QStringLiteral("--json")));
    }
    // Help comes before the option values are checked, so it is shown even beside a line option
    // that would be refused.
    if (parser.isSet(Help)) {
        printText(parser.helpText() + QLatin1Char('\n') + exitCodesText() + QLatin1Char('\n'));
        return concluded(Success, false);
    }
    if (parser.isSet(Version)) {
        printResult(QCoreApplication::applicationName() + QLatin1Char(' ') +
                    QCoreApplication::applicationVersion());
        return concluded(Success, false);
    }
    const bool json = takesJson && parser.isSet(QStringLiteral("json"));
    // The first positional argument is the command's name and is dropped. The line settings start
    // out as defaults and are filled in below only for commands that talk to the sensor.
    CommandContext context{parser, parser.positionalArguments().mid(1), settingsDir, {}};
    if (command.talksToSensor) {
        const Checked<LineOptions> line =
            readLineOptions(parser, settingsDir, command.manyStations);
        if (!line.value) {
            printMessage(line.refusal);
            return concluded(UsageError, json);
        }
        context.line = *line.value;
    }
    // Stops a stray word before the command runs; the message names just the first one.
    if (!command.takesArguments && !context.arguments.isEmpty()) {
        printMessage(
            Cli::tr("%1 takes no arguments: %2").arg(command.name, context.arguments.first()));
        return concluded(UsageError, json);
    }
    return concluded(command.run(context), json);
}

} // namespace

int main(int argc, char** argv) {
    // Has to precede the application object, because Qt accepts a custom dispatcher for the main
    // thread only until that object exists.
    tlx::platform::useManySocketsDispatcherOnMainThread();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tlx3097-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TLX_VERSION));
    // From here on SIGINT, SIGTERM and SIGHUP end a command through its own ending.
    tlx::platform::SignalWatch watch;
    tlx::platform::useUtf8Console();
    QTranslator translator;
    // Without a catalogue for the locale the English source texts are used. Installing it this
    // early lets the help and error texts below be translated.
    if (translator.load(QLocale(), QStringLiteral("tlx3097-cli"), QStringLiteral("_"),
                        QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(&translator);

    // The first pass finds the command; everything after it is the command's to parse.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        Cli::tr("Reads, logs and sets up TLX3097 temperature and humidity sensors over a "
                "serial line (Modbus RTU)."));
    parser.addPositionalArgument(QStringLiteral("command"), Cli::tr("One of the commands below."),
                                 QStringLiteral("COMMAND [ARGUMENTS]"));
    addHelpAndVersion(parser);
    // Line options may stand before the command. The first pass must know them, or it would reject
    // them or take an option's value for the command's name.
    addLineOptions(parser);
    // Parsing stops at the first positional argument: in "log --help" the option stays unread
    // here, and the command's own parser answers it.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QStringList arguments = QCoreApplication::arguments();
    if (!parser.parse(arguments)) {
        printMessage(parser.errorText() + QLatin1Char(' ') + Cli::tr("See: tlx3097-cli --help"));
        return UsageError;
    }
    const QStringList positional = parser.positionalArguments();
    // Help and version are answered here only when no command is named; otherwise runCommand()
    // sees them, even if they stood before the name.
    if (positional.isEmpty()) {
        if (parser.isSet(Version)) {
            printResult(QCoreApplication::applicationName() + QLatin1Char(' ') +
                        QCoreApplication::applicationVersion());
            return concluded(Success, false);
        }
        if (parser.isSet(Help)) {
            printText(programHelp(parser));
            return concluded(Success, false);
        }
        printMessage(Cli::tr("No command given. See: tlx3097-cli --help"));
        return UsageError;
    }
    for (const Command& command : commands())
        if (command.name == positional.first())
            return runCommand(command, arguments,
                              tlx::settingsFolder(QCoreApplication::applicationDirPath()));
    printMessage(Cli::tr("Unknown command %1. See: tlx3097-cli --help").arg(positional.first()));
    return UsageError;
}
