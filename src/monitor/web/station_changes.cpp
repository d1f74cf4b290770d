/*
 * Keeps, for each station of the board, the counter value of its last change, and answers which
 * stations changed after a given version. The board's signals drive it: note() raises the counter
 * and marks a station, while restart() begins a new run with blank marks. since() only compares
 * marks, so any number of pages can ask without state of their own here.
 */
#include "monitor/web/station_changes.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace tlx::monitor::web {

StationChanges::StationChanges(const StationBoard& board, QObject* parent)
    : QObject(parent), board_(board) {
    restart();
    connect(&board, &StationBoard::stationChanged, this, &StationChanges::note);
    connect(&board, &StationBoard::reconfigured, this, &StationChanges::restart);
}

void StationChanges::restart() {
    // The stations' positions may have changed: every open page takes the whole list once.
    QString run;
    // A random name could repeat the old one, which would let old positions pass as current.
    do
        run = QString::number(QRandomGenerator::global()->generate(), 16);
    while (run == run_);
    run_ = run;
    // The counter runs on; the new run name alone makes earlier versions invalid.
    marks_ = QList<Mark>(board_.stations().size());
}

QString StationChanges::version() const {
    return run_ + QLatin1Char('-') + QString::number(counter_);
}

bool StationChanges::isVersion(const QString& text) {
    // Nineteen digits always fit a quint64. An example is 1a2b-42.
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{1,8}-[0-9]{1,19}$"));
    return form.match(text).hasMatch();
}

std::optional<StationChanges::Delta> StationChanges::since(const QString& version) const {
    const qsizetype dash = version.indexOf(QLatin1Char('-'));
    bool isNumber = false;
    const quint64 from = version.mid(dash + 1).toULongLong(&isNumber);
    if (dash < 0 || version.left(dash) != run_ || !isNumber || from > counter_)
        return std::nullopt;
    Delta delta;
    // A station lands in one list at most, and a state change wins. From version 40, marks of
    // changed 42 and stateChanged 41 go to stations; 42 and 12 go to readings. With from equal to
    // the counter the delta is empty, which differs from no delta.
    for (qsizetype i = 0; i < marks_.size(); ++i) {
        if (marks_[i].stateChanged > from)
            delta.stations.append(i);
        else if (marks_[i].changed > from)
            delta.readings.append(i);
    }
    return delta;
}

void StationChanges::note(const StationView& station) {
    std::optional<qsizetype> position = board_.positionOf(station);
    if (!position) {
        const StationView* found = board_.find(station.line, station.station);
        if (found == nullptr)
            return;
        position = found - board_.stations().data();
    }
    Mark& mark = marks_[*position];
    const bool stateChanged =
        station.state != mark.state || station.silentSince != mark.silentSince;
    const int temperature = station.current ? station.current->temperature : 0;
    const int humidity = station.current ? station.current->humidity : 0;
    // A failed poll of a station already silent, the same values again, or new offsets change
    // nothing the page shows.
    if (!stateChanged && temperature == mark.temperature && humidity == mark.humidity)
        return;
    mark.temperature = temperature;
    mark.humidity = humidity;
    // Raised before it is stored, so the mark exceeds every version handed out so far.
    ++counter_;
    mark.changed = counter_;
    if (stateChanged) {
        mark.stateChanged = counter_;
        mark.state = station.state;
        mark.silentSince = station.silentSince;
    }
}

} // namespace tlx::monitor::web
