#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <string>
#include <string_view>

namespace tlx::monitor::web {

// JSON and CSV written straight into a reply, without a QJsonValue per value: a whole list of
// thousands of stations, or a day of points, must not hold up the event loop for long. The writer
// asks for room before it writes; nothing checks each byte.
class TextBuffer {
public:
    TextBuffer(const QByteArray& start, qsizetype expected);

    // At least `size` bytes may be written now.
    void room(qsizetype size);
    void put(char c) { *cursor_++ = c; }
    void put(std::string_view text);
    void number(qint64 value);
    void twoDigits(qint64 value);
    // Hundredths with two decimals: 2150 -> "21.50".
    void hundredths(int value);
    // Hundredths as the shortest JSON number of their value: 2150 -> 21.5, 2100 -> 21, -5 -> -0.05.
    void hundredthsNumber(int value);
    // A quoted JSON string: quotes, backslashes and control characters escaped, the rest UTF-8.
    void string(const QString& text);
    // "2026-12-13T21:00:00.123Z" in UTC; the date is worked out once a day.
    void isoTime(qint64 msecsSinceEpoch);
    // A quoted time as isoTime, or null for none.
    void time(const QDateTime& time);

    QByteArray take();

private:
    QByteArray bytes_;
    char* cursor_;
    qint64 day_ = 0;
    std::string datePrefix_;
};

} // namespace tlx::monitor::web
