#pragma once

#include "line/line.h"

#include <QByteArray>
#include <QString>
#include <QTime>

namespace tlx::line {

// One line of a trace: "14:03:07.512 > 01 03 00 00 00 03 05 CB", ">" for sent, "<" for received.
QString traceText(const QTime& at, Direction direction, const QByteArray& bytes);

// A note between them: "14:03:07.500 low latency asked of the driver: granted".
QString traceNoteText(const QTime& at, const QString& note);

} // namespace tlx::line
