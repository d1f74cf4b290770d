// Process start to the window's first paint. Without --child it starts itself --runs times and
// prints the medians; each child builds the window as the tool's main() does and reports the
// moments of its start-up, counted from just before its parent forked it.
#include "comm_control/qt_comm_control.h"
#include "process_stats.h"
#include "quiet_message_boxes.h"
#include "report.h"
#include "ui/fonts.h"
#include "ui/frm_main.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A child that never paints is given up on.
constexpr int ChildTimeoutMs = 20000;

long long monotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The first paint event of the window, then the end of that paint pass.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(long long forkedAtNs) : forkedAtNs_(forkedAtNs) {}

    void mark(const char* key) const {
        // Nanoseconds since the fork, divided by 1e6 to give milliseconds.
        tlx::bench::report(key, double(monotonicNs() - forkedAtNs_) / 1e6, 2);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            mark("startup.paint_event_ms");
            // The filter sees the paint event before the window handles it. The queued call runs
            // only after control is back in the event loop, so this second mark includes the
            // painting itself. Memory is read there too, and exit code 0 is what runOnce takes as
            // success.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    mark("startup.first_paint_ms");
                    tlx::bench::report("startup.rss_mib", tlx::bench::rssMiB(), 1);
                    tlx::bench::report("startup.rss_anon_mib", tlx::bench::rssAnonMiB(), 1);
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        // The event is passed on, so the window still paints.
        return QObject::eventFilter(watched, event);
    }

private:
    long long forkedAtNs_;
    bool seen_ = false;
};

int runChild(int argc, char* argv[], long long forkedAtNs, const QString& programDir) {
    // Declared before the application and the window, so it is destroyed after them and the
    // installed filter stays valid for as long as events can arrive.
    FirstPaint paint(forkedAtNs);
    paint.mark("startup.main_ms");
    QApplication app(argc, argv);
    paint.mark("startup.application_ms");
    QApplication::setApplicationName(QStringLiteral("tlx3097"));
    tlx::registerFontSubstitutions();
    QApplication::setFont(tlx::windowFont());

    tlx::QtCommControl port(programDir);
    tlx::bench::QuietMessageBoxes boxes;
    tlx::FrmMain window(port, boxes, programDir);
    paint.mark("startup.window_built_ms");
    window.load();
    paint.mark("startup.loaded_ms");
    // Installed before show(), so the first paint cannot slip past the filter.
    window.installEventFilter(&paint);
    if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    paint.mark("startup.shown_ms");
    QTimer::singleShot(ChildTimeoutMs, &app, [] { QCoreApplication::exit(1); });
    return QApplication::exec();
}

// Starts this program as a child and returns its "key value" lines.
bool runOnce(const char* self, const char* programDir,
             std::map<std::string, std::vector<double>>& figures) {
    int out[2];
    if (::pipe(out) != 0)
        return false;
    // Taken before fork(), so the child's first figure, startup.main_ms, includes the fork, the
    // exec and the loading of the program. Parent and child read the same monotonic clock, which
    // lets the child subtract this value from its own readings.
    const long long forkedAt = monotonicNs();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        const std::string at = std::to_string(forkedAt);
        ::execl(self, self, "--child", at.c_str(), programDir, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char chunk[512];
    // Reads until end of file, which comes only when no write end is left open; that is why the
    // parent closes its own copy first. Reading before waitpid() also keeps a child from blocking
    // on a full pipe.
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) != 0;) {
        if (n > 0)
            text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A failed exec ends with 127 and a child that never painted with 1; neither adds figures.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    char key[128];
    double value = 0;
    // A line such as "startup.main_ms 12.34" appends 12.34 to the list under that key, then p
    // moves past the line break. At the end of the text sscanf no longer yields two fields and the
    // loop stops. The width 127 leaves room in key for the terminating zero.
    for (const char* p = text.c_str(); std::sscanf(p, "%127s %lf", key, &value) == 2;) {
        figures[key].push_back(value);
        p = std::strchr(p, '\n');
        if (!p)
            break;
        ++p;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // Matches the argument list built in runOnce: program, --child, fork time, program folder.
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, std::atoll(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM_DIR\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::map<std::string, std::vector<double>> figures;
    for (int i = 0; i < runs; ++i) {
        // /proc/self/exe is resolved in the forked child, which still runs this same program.
        if (!runOnce("/proc/self/exe", argv[2], figures)) {
            std::fprintf(stderr, "start-up run %d failed\n", i + 1);
            return 1;
        }
    }
    tlx::bench::report("startup.runs", runs, 0);
    for (const auto& [key, values] : figures)
        tlx::bench::report(key.c_str(), tlx::bench::percentile(values, 50), 2);
    return 0;
}
