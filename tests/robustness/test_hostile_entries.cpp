// Every text entry of the window against texts an operator should not type, through every
// command that reads the entry: no crash, either a message or a frame, and any frame that goes
// out is the one the entries call for. The expected frames are computed here from the rules,
// with a CRC and rounding of this file's own.
#include "protocol/protocol.h"
#include "support/window_fixture.h"

#include <QLocale>
#include <QTest>

#include <array>
#include <cfloat>
#include <cmath>
#include <functional>
#include <optional>

using namespace tlx;
using tlx::test::WindowFixture;

namespace {

// An entry's value, or nothing when its text does not read as a number.
using Reading = std::optional<double>;

// Outcome compares these texts character for character, so each must equal the window's wording
// down to its punctuation: some use a half-width comma, others a full-width one.
const QString StationWrong = QStringLiteral("你输入的设备地址格式有误!");
const QString FunctionWrong = QStringLiteral("你输入的功能码格式有误!");
const QString LengthWrong = QStringLiteral("你输入的数据长度格式有误!");
const QString StartWrong = QStringLiteral("你输入的起始地址格式有误!");
const QString LengthRange = QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-7!");
const QString ValueWrong = QStringLiteral("你输入的值有误!");
const QString ValueAboveFive = QStringLiteral("你输入的值有误最大值为5!");
const QString OldAddressWrong = QStringLiteral("你输入的原设备地址格式有误!");
const QString NewAddressWrong = QStringLiteral("你输入的目标设备地址格式有误!");
// AddressZero and AddressRange differ by the closing "!" alone, which is enough to tell the two
// refusals apart.
const QString AddressZero = QStringLiteral("请指定正确的设备地址，正确值范围为1-35");
const QString AddressRange = QStringLiteral("请指定正确的设备地址，正确值范围为1-35!");
const QString IntervalWrong =
    QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为100-60000!");
const QString IntervalRange =
    QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为50-60000!");

// CRC-16/MODBUS bit by bit: reflected polynomial 0xA001, start 0xFFFF.
quint16 crc16(const std::array<int, 6>& body) {
    quint16 crc = 0xFFFF;
    for (int byte : body) {
        // The reflected form shifts towards the low bit, so each byte enters at the low end.
        crc ^= static_cast<quint16>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// The frame as the fixture lists it: "01 03 00 00 00 03 05 CB".
QString frameHex(const std::array<int, 6>& body) {
    const quint16 crc = crc16(body);
    QStringList parts;
    // Two digits with a leading zero keep the columns fixed: 5 becomes "05". The values have to
    // lie in 0-255 already.
    for (int byte : body)
        parts << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    // Low byte first, as Modbus RTU sends its CRC: 0xCB05 ends the frame as "05 CB".
    parts << QStringLiteral("%1").arg(crc & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    parts << QStringLiteral("%1").arg(crc >> 8, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

// Rounds down before the range check: 255.5 gives 255, while -0.5 becomes -1 and gives nothing.
std::optional<int> floorByte(Reading v) {
    if (!v || std::floor(*v) < 0 || std::floor(*v) > 255)
        return std::nullopt;
    return static_cast<int>(std::floor(*v));
}

// nearbyint in the default rounding mode takes half-way values to the even neighbour.
std::optional<int> roundByte(Reading v) {
    // Rounding comes before the range check, so the edges differ from floorByte: 255.5 becomes 256
    // and gives nothing, -0.5 becomes zero and passes, 2.5 gives 2 and 7.9 gives 8.
    if (!v || std::nearbyint(*v) < 0 || std::nearbyint(*v) > 255)
        return std::nullopt;
    return static_cast<int>(std::nearbyint(*v));
}

std::optional<float> single(Reading v) {
    // The range is checked while the value is still a double, since converting one beyond float's
    // range is undefined.
    if (!v || std::fabs(*v) > FLT_MAX)
        return std::nullopt;
    return static_cast<float>(*v);
}

// The readings behind one case. The defaults have to agree with DefaultTexts, because a case
// replaces one reading here and one text in the window and leaves the rest to match.
struct Entries {
    Reading station = 1;
    Reading function = 3;
    Reading start = 0;
    Reading length = 3;
    Reading interval = 1000;
    std::array<Reading, 4> setValue{0.0, 0.0, 0.0, 0.0};
    Reading oldAddress = 1;
    Reading newAddress = 1;
};

// The window's entries as each case starts: texts whose readings are the defaults above.
const QList<std::pair<QString, QString>> DefaultTexts = {
    {"txtStationID", "1"},   {"txtFunID", "3"},       {"txtStartID", "0"},
    {"txtDataLength", "3"},  {"txtTimerSet", "1000"}, {"txtsetValue(0)", "0"},
    {"txtsetValue(1)", "0"}, {"txtsetValue(2)", "0"}, {"txtsetValue(3)", "0"},
    {"txtSetID(0)", "1"},    {"txtSetID(1)", "1"},
};

// Names not listed here are taken for "txtsetValue(n)", with the row digit at position 12. A new
// entry needs its own branch: a character there that is no digit converts to 0 and would change
// row 0.
void setReading(Entries& e, const QString& entry, Reading r) {
    if (entry == QLatin1String("txtStationID"))
        e.station = r;
    else if (entry == QLatin1String("txtFunID"))
        e.function = r;
    else if (entry == QLatin1String("txtStartID"))
        e.start = r;
    else if (entry == QLatin1String("txtDataLength"))
        e.length = r;
    else if (entry == QLatin1String("txtTimerSet"))
        e.interval = r;
    else if (entry == QLatin1String("txtSetID(0)"))
        e.oldAddress = r;
    else if (entry == QLatin1String("txtSetID(1)"))
        e.newAddress = r;
    else
        e.setValue[static_cast<size_t>(entry.mid(12, 1).toInt())] = r;
}

// What a command leaves: its messages, the frames written, and the polling timer.
struct Outcome {
    QStringList messages;
    QStringList frames;
    // Either TimerOff or the running interval, such as "Timer2 1000 on".
    QString timer;

    // All three fields count, so a surplus message, a second frame or a timer left running fails
    // the case even when the rest agrees.
    bool operator==(const Outcome&) const = default;
    QString describe() const {
        return QStringLiteral("messages [%1] frames [%2] %3")
            .arg(messages.join(QStringLiteral(" | ")), frames.join(QStringLiteral(" | ")), timer);
    }
};

const QString TimerOff = QStringLiteral("Timer2 off");

// A refusal is one message with nothing sent and the timer off.
Outcome message(const QString& text) {
    return {{text}, {}, TimerOff};
}

Outcome frame(const std::array<int, 6>& body) {
    return {{}, {frameHex(body)}, TimerOff};
}

// Gives the first refusal a query meets, or nothing when the entries pass. Length is looked at
// before start, which matters once two entries are unreadable together.
std::optional<QString> queryEntriesFail(const Entries& e) {
    if (!e.station)
        return StationWrong;
    if (!e.function)
        return FunctionWrong;
    if (!e.length)
        return LengthWrong;
    if (!e.start)
        return StartWrong;
    // The limit applies to the rounded-down length, so 7.9 passes as 7. There is no lower limit
    // here: -0.5 passes too and the frame then carries 0.
    if (std::floor(*e.length) > 7)
        return LengthRange;
    return std::nullopt;
}

Outcome expectSingle(const Entries& e) {
    if (const auto failed = queryEntriesFail(e))
        return message(*failed);
    // A reading no byte can hold goes out as 0 instead of being refused: station 65536 gives 00.
    // The function code is rounded where the others are cut, so 7.9 is sent as 8 there and as 7
    // for the station.
    return frame({floorByte(e.station).value_or(0), roundByte(e.function).value_or(0), 0,
                  floorByte(e.start).value_or(0), 0, floorByte(e.length).value_or(0)});
}

// Takes its own copy because it may replace the length. With "nan" as the length a tick sends a
// query for 1, where expectSingle refuses with LengthWrong.
Outcome expectTick(Entries e) {
    // A length that is not a number becomes "1" before the query.
    if (!e.length)
        e.length = 1;
    return expectSingle(e);
}

// Start and length must still pass the checks although the frame has a fixed 5 and 4 in their
// places.
Outcome expectBatchRead(const Entries& e) {
    if (const auto failed = queryEntriesFail(e))
        return message(*failed);
    return frame({floorByte(e.station).value_or(0), roundByte(e.function).value_or(0), 0, 5, 0, 4});
}

// Nothing is checked first: an unreadable station or function code goes out as 0. Rows 0 to 3 ask
// for one register each, at 5 to 8.
Outcome expectSingleRead(const Entries& e, int row) {
    return frame(
        {floorByte(e.station).value_or(0), roundByte(e.function).value_or(0), 0, row + 5, 0, 1});
}

Outcome expectWrite(const Entries& e, int row) {
    const auto v = single(e.setValue[static_cast<size_t>(row)]);
    if (!v || *v > 65535.0F || *v < -65535.0F)
        return message(ValueWrong);
    if (row == 3 && *v > 5.0F)
        return message(ValueAboveFive);
    // Each step in single precision; negatives as two's complement.
    float s = *v * (row == 3 ? 10000.0F : 100.0F);
    // -0.5 in row 0 scales to -50 and wraps to 65486, sent as FF CE. Negative zero does not
    // compare below zero, so it skips the wrap and stays 0.
    const bool negative = s < 0.0F;
    if (negative)
        s = s + 65536.0F;
    double n = std::nearbyint(static_cast<double>(s));
    // A tiny negative rounds up to 65536: the tool sends it as zero.
    if (negative && n == 65536.0)
        n = 0;
    // The first limit was on the unscaled value, so this one is needed as well: 700 passes there
    // but scales to 70000, and -700 is still -4464 after the wrap.
    if (n < 0 || n > 65535)
        return message(ValueWrong);
    // Unlike the queries, a write refuses a station that fits no byte: 65536 gives StationWrong,
    // not station 0.
    const auto station = floorByte(e.station);
    if (!station)
        return message(StationWrong);
    const int word = static_cast<int>(n);
    return frame({*station, protocol::WriteSingleRegister, protocol::ParameterWriteBase >> 8,
                  protocol::FirstParameter + row, word >> 8, word & 0xFF});
}

Outcome expectAddressChange(const Entries& e) {
    if (!e.oldAddress)
        return message(OldAddressWrong);
    if (!e.newAddress)
        return message(NewAddressWrong);
    // Both addresses are cut to whole numbers before any check, so 0.5 counts as zero and -0.5 as
    // -1.
    const double oldWhole = std::floor(*e.oldAddress);
    const double newWhole = std::floor(*e.newAddress);
    if (oldWhole == 0 || newWhole == 0)
        return message(AddressZero);
    // The upper limit of 35 holds for the new address. The old one may be anything up to 255, so
    // 255.5 passes as the old address and is refused as the new one.
    if (newWhole > 35)
        return message(AddressRange);
    // Addresses no byte can carry are refused with the range message too.
    if (oldWhole < 0 || oldWhole > 255 || newWhole < 0)
        return message(AddressRange);
    return frame({static_cast<int>(oldWhole), protocol::WriteSingleRegister,
                  protocol::AddressRegister >> 8, protocol::AddressRegister & 0xFF, 0,
                  static_cast<int>(newWhole)});
}

Outcome expectLoop(const Entries& e) {
    if (!e.interval)
        return message(IntervalWrong);
    // The limits look at the rounded-down interval, but the timer gets the rounded one: 255.5 is
    // checked as 255 and runs at 256. No frame is expected yet, just the running timer.
    const double whole = std::floor(*e.interval);
    if (whole > 60000 || whole < 50)
        return message(IntervalRange);
    return {{}, {}, QStringLiteral("Timer2 %1 on").arg(std::nearbyint(*e.interval))};
}

// One way to use the window, paired with the rule that predicts its outcome; run and expect must
// stand for the same command and row.
struct Command {
    QString name;
    std::function<void(FrmMain&)> run;
    std::function<Outcome(const Entries&)> expect;
};

// Lists the commands whose outcome depends on the entry. One left out here is simply not tried
// with that entry.
QList<Command> commandsReading(const QString& entry) {
    const Command single{"comDoOnce", [](FrmMain& w) { w.comDoOnce_Click(); }, expectSingle};
    const Command tick{"Timer2", [](FrmMain& w) { w.Timer2_Timer(); }, expectTick};
    const Command batch{"cmdReadRef", [](FrmMain& w) { w.cmdReadRef_Click(); }, expectBatchRead};
    QList<Command> reads;
    QList<Command> writes;
    // The lambdas capture row by value because they run after this loop has ended.
    for (int row = 0; row < 4; ++row) {
        reads << Command{QStringLiteral("cmdREADS(%1)").arg(row),
                         [row](FrmMain& w) { w.cmdREADS_Click(row); },
                         [row](const Entries& e) { return expectSingleRead(e, row); }};
        writes << Command{QStringLiteral("cmdSet(%1)").arg(row),
                          [row](FrmMain& w) { w.cmdSet_Click(row); },
                          [row](const Entries& e) { return expectWrite(e, row); }};
    }
    if (entry == QLatin1String("txtStationID"))
        return QList<Command>{single, tick, batch} + reads + writes;
    if (entry == QLatin1String("txtFunID"))
        return QList<Command>{single, tick, batch} + reads;
    if (entry == QLatin1String("txtStartID") || entry == QLatin1String("txtDataLength"))
        return {single, tick, batch};
    if (entry == QLatin1String("txtTimerSet"))
        return {{"cmdOneM", [](FrmMain& w) { w.cmdOneM_Click(); }, expectLoop}};
    if (entry.startsWith(QLatin1String("txtSetID")))
        return {{"cmdChangeID", [](FrmMain& w) { w.cmdChangeID_Click(); }, expectAddressChange}};
    // A value entry is read by the write command of its own row alone; the digit sits at position
    // 12, as in setReading.
    return {writes[entry.mid(12, 1).toInt()]};
}

Outcome observe(WindowFixture& f) {
    // The interval is reported for a running timer only, so one left over in a stopped timer
    // cannot cause a mismatch.
    PollTimer& timer = f.window->Timer2();
    return {f.boxes.texts(), f.sent(),
            timer.isEnabled() ? QStringLiteral("Timer2 %1 on").arg(timer.interval()) : TimerOff};
}

// Runs on across the data rows; each row that passes adds 31, one per pair of entry and command.
int casesTried = 0;

} // namespace

class TestHostileEntries : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase() { qInfo("hostile entry cases tried: %d", casesTried); }

    void everyEntryThroughEveryCommand_data() {
        QTest::addColumn<QString>("text");
        // When false, the value column is a filler and the test uses an empty Reading.
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("value");
        const auto number = [](const char* name, const QString& text, double value) {
            QTest::newRow(name) << text << true << value;
        };
        const auto noNumber = [](const char* name, const QString& text) {
            QTest::newRow(name) << text << false << 0.0;
        };
        noNumber("empty", "");
        noNumber("blanks", "   ");
        noNumber("beyond double", "1e400");
        noNumber("nan", "nan");
        noNumber("inf", "inf");
        noNumber("-inf", "-inf");
        number("-0", "-0", -0.0);
        noNumber("hex", "0x10");
        noNumber("full-width digits", QStringLiteral("１２"));
        noNumber("10000 digits", QString(10000, QLatin1Char('9')));
        noNumber("10000 letters", QString(10000, QLatin1Char('x')));
        // Length alone is no reason to refuse: this is as long as the rows above but reads as 7.
        number("10000 characters, leading zeros", QString(9999, QLatin1Char('0')) + "7", 7);
        number("+5", "+5", 5);
        number(".5", ".5", 0.5);
        number("5.", "5.", 5);
        number("1e2", "1e2", 100);
        // Whether a comma makes a number depends on the machine's locale, so the expected reading
        // follows it.
        if (QLocale::system().decimalPoint() == QLatin1String(","))
            number("3,5", "3,5", 3.5);
        else
            noNumber("3,5", "3,5");
        noNumber("control character", QStringLiteral("\x01"));
        noNumber("newline after", "5\n");
        noNumber("escape sequence", "\x1b[2J7");
        // Joined from pieces because a plain string literal would end at the NUL.
        noNumber("embedded NUL", QString("1") + QChar(0) + "2");
        number("tabs around", "\t7\t", 7);
        noNumber("no-break space", QStringLiteral("\u00a07"));
        noNumber("zero-width space", QStringLiteral("\u200b7"));
        noNumber("two numbers", "5 5");
        // Underflow to zero is refused like overflow: the double cannot hold the value.
        noNumber("-1e-400", "-1e-400");
        number("blanks around", "   7   ", 7);
        noNumber("Arabic-Indic digit", QStringLiteral("٣"));
        number("half-way down to even", "2.5", 2.5);
        // Separates the two roundings: cut to 255 it fits a byte, rounded to 256 it does not.
        number("half-way past a byte", "255.5", 255.5);
        number("just below zero", "-0.5", -0.5);
        number("beyond 16 bits", "65536", 65536);
        number("tiny negative", "-0.006", -0.006);
        number("7.9", "7.9", 7.9);
    }
    void everyEntryThroughEveryCommand() {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(double, value);
        const Reading reading = reads ? Reading(value) : std::nullopt;
        WindowFixture f;
        QVERIFY(f.port.open);
        for (const auto& [entry, defaultText] : DefaultTexts) {
            for (const Command& command : commandsReading(entry)) {
                // One window serves the whole row of cases, so all entries go back to their
                // defaults before one is changed.
                for (const auto& [name, t] : DefaultTexts)
                    f.setText(name, t);
                f.setText(entry, text);
                // Makes sure the entry kept the text whole; otherwise the case would try something
                // else than its name says.
                QCOMPARE(f.text(entry), text);
                // An accepted interval leaves the timer running, which would show up in the next
                // outcome. Stopping comes before the clearing below, so anything it shows or sends
                // is not counted either.
                f.window->cmdStopOnce_Click();
                f.boxes.shown.clear();
                f.sent();

                Entries entries;
                setReading(entries, entry, reading);
                const Outcome expected = command.expect(entries);
                command.run(*f.window);
                const Outcome actual = observe(f);
                ++casesTried;
                if (actual != expected)
                    QFAIL(qPrintable(
                        QStringLiteral("%1 through %2: got %3; expected %4")
                            .arg(entry, command.name, actual.describe(), expected.describe())));
                // The window also has to display the frame it sent, with a space after the last
                // byte.
                if (!expected.frames.isEmpty())
                    QCOMPARE(f.text("txtCommand"), expected.frames.first() + QLatin1Char(' '));
            }
        }
        f.window->cmdStopOnce_Click();
    }
};

QTEST_MAIN(TestHostileEntries)
#include "test_hostile_entries.moc"
