// Serves the page over a station board fed with made-up readings, for the browser test while
// no monitor runs the pollers. Prints "port N" once listening; reads "silent S" and "answer S"
// on standard input to make station S of line "hall" stop answering or answer again.
#include "monitor/web/history.h"
#include "monitor/web/page_routes.h"

#include <QCoreApplication>
#include <QHttpServer>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace tlx::monitor;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    MonitorConfig config;
    LineConfig hall;
    hall.name = "hall";
    hall.stations = {{1, "Entrance", "Floor 1"},
                     {2, "<img src=x onerror=\"window.injected=1\">", "<b>Store</b>"}};
    LineConfig lab;
    lab.name = "lab";
    lab.stations = {{3, "Chamber", "Lab"}};
    config.lines = {hall, lab};

    StationBoard board(config);
    web::History history(board);
    QHttpServer server;
    web::addPageRoutes(server, board, history);
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    if (port == 0)
        return 1;
    std::printf("port %d\n", port);
    std::fflush(stdout);

    QSet<int> silent;
    int tick = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const StationStatus& status : board.stations()) {
            if (silent.contains(status.station)) {
                board.recordFailure(status.line, status.station, PollResult::Timeout, now);
                continue;
            }
            board.recordReading(status.line, status.station,
                                Reading{20 + status.station + (tick % 20) / 100.0,
                                        40.0 + status.station, 100, now});
        }
        ++tick;
    });
    poll.start(250);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        if (fgets(line, sizeof line, stdin) == nullptr) {
            app.quit();
            return;
        }
        int station = 0;
        if (std::sscanf(line, "silent %d", &station) == 1)
            silent.insert(station);
        else if (std::sscanf(line, "answer %d", &station) == 1)
            silent.remove(station);
    });
    return app.exec();
}
