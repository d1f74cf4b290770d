#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tlx {

// comm.set: one ASCII line "port,baud" and CR LF, in the settings folder.
struct CommSettings {
    qint16 CommNum = 0;
    qint16 CommRate = 0;

    bool operator==(const CommSettings&) const = default;
};

QString commFilePath(const QString& settingsDir);

// The first two fields, separated by a comma or a line end, each a 16-bit integer; blanks
// around a field are allowed, and whatever follows them is ignored. Both fields must end within
// the first 256 bytes; anything else reads as nothing.
std::optional<CommSettings> parseCommFile(const QByteArray& start);
QByteArray formatCommFile(const CommSettings& settings);

std::optional<CommSettings> readCommFile(const QString& path);
// Replaces the file atomically, so an interrupted save never leaves a broken one. Creates the
// folder when it is missing (a first Save into the user's configuration folder).
bool writeCommFile(const QString& path, const CommSettings& settings);

} // namespace tlx
