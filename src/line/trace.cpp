/*
 * Formats trace entries as a millisecond time stamp followed by either a direction mark and
 * upper-case hex bytes or a note's own text.
 */
#include "line/trace.h"

namespace tlx::line {

QString traceText(const QTime& at, Direction direction, const QByteArray& bytes) {
    return at.toString(QStringLiteral("HH:mm:ss.zzz")) +
           (direction == Direction::Sent ? QStringLiteral(" > ") : QStringLiteral(" < ")) +
           QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString traceNoteText(const QTime& at, const QString& note) {
    return at.toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ') + note;
}

} // namespace tlx::line
