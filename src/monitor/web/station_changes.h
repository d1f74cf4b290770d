#pragma once

#include "monitor/station_board.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tlx::monitor::web {

// Which stations changed since a page's last answer, so that an open page is sent only those.
// A version names this run of the board and a change counter: a version from another run (a
// restarted monitor) or one not yet reached gets no delta, and the page takes the whole list.
class StationChanges : public QObject {
public:
    struct Delta {
        QList<qsizetype> readings; // answering before and now: only new values
        QList<qsizetype> stations; // anything else: a new state or since when
    };
    // Positions in board.stations(). Follows the board from construction on, and a reload.
    StationChanges(const StationBoard& board, QObject* parent = nullptr);

    QString version() const;
    // Whether text has the form of a version at all.
    static bool isVersion(const QString& text);
    // The changes after version, or nothing when it is not one of this run's.
    std::optional<Delta> since(const QString& version) const;

private:
    void note(const StationView& station);
    // A reload of the configuration: a new run, so that no page applies a delta by old positions.
    void restart();

    const StationBoard& board_;
    QString run_;
    quint64 counter_ = 0;
    struct Mark {
        quint64 changed = 0;      // the counter at the last change shown on the page
        quint64 stateChanged = 0; // the counter at the last change of state or since when
        StationState state = StationState::Waiting;
        QDateTime silentSince;
        int temperature = 0; // hundredths, as the page shows them
        int humidity = 0;
    };
    QList<Mark> marks_;
};

} // namespace tlx::monitor::web
