/*
 * Draws a progress line on the terminal and redraws it over itself: each text starts with a
 * carriage return and is flushed at once, as it has no newline to push it out. The time left is
 * estimated from the clock started in the constructor.
 */
#include "cli/progress_bar.h"

#include "cli/cli_text.h"
#include "platform/console.h"

#include <cstdio>

namespace tlx::cli {
namespace {

constexpr int Width = 30;

void put(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

// A total of zero or less becomes 1, which keeps the divisions in show valid.
ProgressBar::ProgressBar(int total)
    : total_(total > 0 ? total : 1), terminal_(platform::standardOutputIsTerminal()) {
    clock_.start();
}

void ProgressBar::show(int done, const QString& label) {
    if (!terminal_)
        return;
    // Whole-number division rounds down: 3 of 8 fills 11 of the 30 places and shows 37%.
    const int filled = Width * done / total_;
    QString text =
        QStringLiteral("\r[%1%2] %3% ")
            .arg(QString(filled, QLatin1Char('#')), QString(Width - filled, QLatin1Char('.')))
            .arg(100 * done / total_, 3);
    // No estimate before the first step is done, as it divides by done. With 4 of 10 done after
    // 2100 ms, 3150 ms remain, rounded up to 4 s.
    if (done > 0) {
        // The tries so far, at their average pace.
        const qint64 leftS = (clock_.elapsed() * (total_ - done) / done + 999) / 1000;
        text += Cli::tr("%1 s left").arg(leftS) + QLatin1Char(' ');
    }
    // The escape sequence erases the rest of the line, where a longer earlier text would show
    // through.
    put(text + label + QStringLiteral("\033[K"));
    drawn_ = true;
}

// Sends nothing if no bar was drawn, so redirected output gets no escape codes.
void ProgressBar::clear() {
    if (drawn_)
        put(QStringLiteral("\r\033[K"));
    drawn_ = false;
}

} // namespace tlx::cli
