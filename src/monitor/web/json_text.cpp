/*
 * Appends JSON and CSV text to one growing byte array through a raw cursor. room() does the
 * growing and carries the cursor over to the new storage. The small writers (put, number,
 * twoDigits and the two for hundredths) write unchecked, so their caller reserves the bytes first,
 * while string, isoTime and time reserve their own. take() ends the use of the buffer by cutting
 * the unwritten tail and giving the bytes away.
 */
#include "monitor/web/json_text.h"

#include "sensor/values.h"

#include <algorithm>
#include <charconv>

namespace tlx::monitor::web {

TextBuffer::TextBuffer(const QByteArray& start, qsizetype expected) : bytes_(start) {
    bytes_.resize(start.size() + std::max<qsizetype>(expected, 64));
    cursor_ = bytes_.data() + start.size();
}

// Counts from the cursor, so a second call does not add to what an earlier one left. With 100
// bytes, 90 of them used, room(32) grows to max(200, 122) = 200; doubling keeps the copying small
// over a long reply.
void TextBuffer::room(qsizetype size) {
    const qsizetype used = cursor_ - bytes_.data();
    if (bytes_.size() - used < size) {
        bytes_.resize(std::max(2 * bytes_.size(), used + size));
        // resize may have moved the bytes, so the cursor is set again from its offset.
        cursor_ = bytes_.data() + used;
    }
}

void TextBuffer::put(std::string_view text) {
    cursor_ = std::copy(text.begin(), text.end(), cursor_);
}

void TextBuffer::number(qint64 value) {
    // The longest qint64, -9223372036854775808, takes 20 characters; the caller has reserved them.
    cursor_ = std::to_chars(cursor_, cursor_ + 20, value).ptr;
}

// For 0 to 99 only: a larger value would give a first character that is no digit.
void TextBuffer::twoDigits(qint64 value) {
    put(char('0' + value / 10));
    put(char('0' + value % 10));
}

void TextBuffer::hundredths(int value) {
    cursor_ = sensor::writeHundredths(cursor_, value);
}

void TextBuffer::hundredthsNumber(int value) {
    cursor_ = sensor::writeHundredths(cursor_, value);
    // The zeros that end the decimals go, and the point with them.
    if (cursor_[-1] == '0') {
        // 2150 is written as 21.50 and ends here as 21.5. For 2100 a second zero is left, 21.0,
        // and goes together with the point.
        --cursor_;
        if (cursor_[-1] == '0')
            cursor_ -= 2;
    }
}

void TextBuffer::string(const QString& text) {
    // Six bytes at most for a UTF-16 unit (\u001f), two quotes.
    room(6 * text.size() + 2);
    put('"');
    const auto* const begin = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = begin + text.size();
    for (const char16_t* u = begin; u != end; ++u) {
        const char32_t c = *u;
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            put(static_cast<char>(c));
        } else if (c < 0x80) {
            put('\\');
            switch (c) {
            case '"':
            case '\\':
                put(static_cast<char>(c));
                break;
            case '\b':
                put('b');
                break;
            case '\f':
                put('f');
                break;
            case '\n':
                put('n');
                break;
            case '\r':
                put('r');
                break;
            case '\t':
                put('t');
                break;
            default:
                put("u00");
                put("0123456789abcdef"[c >> 4]);
                put("0123456789abcdef"[c & 0xf]);
            }
        } else {
            // The units D83D DE00 join to U+1F600 and become F0 9F 98 80. The check against end
            // comes before u[1] is read, so a high surrogate at the end counts as half a pair.
            char32_t point = c;
            if (QChar::isHighSurrogate(c) && u + 1 != end && QChar::isLowSurrogate(u[1]))
                point = QChar::surrogateToUcs4(c, *++u);
            else if (QChar::isSurrogate(c))
                point = QChar::ReplacementCharacter; // half a pair says nothing
            // Four bytes for the two units of a pair, three for one unit: within the room.
            if (point < 0x800) {
                put(static_cast<char>(0xc0 | point >> 6));
            } else if (point < 0x10000) {
                put(static_cast<char>(0xe0 | point >> 12));
                put(static_cast<char>(0x80 | (point >> 6 & 0x3f)));
            } else {
                put(static_cast<char>(0xf0 | point >> 18));
                put(static_cast<char>(0x80 | (point >> 12 & 0x3f)));
                put(static_cast<char>(0x80 | (point >> 6 & 0x3f)));
            }
            put(static_cast<char>(0x80 | (point & 0x3f)));
        }
    }
    put('"');
}

void TextBuffer::isoTime(qint64 msecs) {
    constexpr qint64 MsecsPerDay = 86400000;
    // Rounds down before 1970 too: -1 gives day -1, and inDay is then 86399999, or 23:59:59.999.
    const qint64 day = msecs >= 0 ? msecs / MsecsPerDay : (msecs + 1) / MsecsPerDay - 1;
    // day_ starts at 0, which is a real day, so the empty prefix is what marks the first call.
    if (day != day_ || datePrefix_.empty()) {
        day_ = day;
        datePrefix_ = QDateTime::fromMSecsSinceEpoch(day * MsecsPerDay, Qt::UTC)
                          .toString(QStringLiteral("yyyy-MM-ddT"))
                          .toStdString();
    }
    room(static_cast<qsizetype>(datePrefix_.size()) + 16);
    const qint64 inDay = msecs - day * MsecsPerDay;
    put(datePrefix_);
    twoDigits(inDay / 3600000);
    put(':');
    twoDigits(inDay / 60000 % 60);
    put(':');
    twoDigits(inDay / 1000 % 60);
    put('.');
    put(char('0' + inDay % 1000 / 100));
    twoDigits(inDay % 100);
    put('Z');
}

void TextBuffer::time(const QDateTime& time) {
    room(32);
    if (!time.isValid()) {
        put("null");
        return;
    }
    put('"');
    isoTime(time.toMSecsSinceEpoch());
    // isoTime reserved for its own characters only.
    room(2);
    put('"');
}

QByteArray TextBuffer::take() {
    bytes_.truncate(cursor_ - bytes_.data());
    return std::move(bytes_);
}

} // namespace tlx::monitor::web
