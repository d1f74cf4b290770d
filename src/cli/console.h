#pragma once

#include <QJsonObject>
#include <QString>

namespace tlx::cli {

// Results go to standard output, messages to standard error, each line flushed at once so that
// a pipe or a file sees it when it is made.
void printResult(const QString& line);
void printMessage(const QString& line);
// A result as one line of JSON; one that carries "exit" stands for the command's ending.
void printJson(const QJsonObject& object);

// Why standard output could not be written (the system's text); empty while it could.
QString outputFailure();
// The last message printed, the reason of a failure.
QString lastMessage();
// True once a JSON result with "exit" was printed.
bool jsonEndingPrinted();

} // namespace tlx::cli
