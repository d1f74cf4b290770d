/*
 * Builds the window over its port and message boxes, then loads and shows it;
 * setUpApplicationFonts has to run before that.
 */
#include "bench_window.h"

#include "ui/fonts.h"

#include <QApplication>

namespace tlx::bench {

BenchWindow::BenchWindow(const QString& programDir)
    : port(programDir), window(port, boxes, programDir) {
    window.load();
    window.show();
}

void setUpApplicationFonts() {
    QApplication::setApplicationName(QStringLiteral("tlx3097"));
    registerFontSubstitutions();
    QApplication::setFont(windowFont());
}

} // namespace tlx::bench
