#pragma once

#include <QString>
#include <QStringList>

// The diagnostic lines of smoke mode: the only output the application writes.
namespace pilo::smoke {

// Smoke mode is on when "--smoke-text" is anywhere among the arguments.
bool argumentsEnableSmoke(const QStringList& arguments);
void setEnabled(bool on);
bool enabled();

// Writes the line and a line feed to standard output and flushes at once (any thread).
void print(const QString& line);
// print(), only in smoke mode.
void printIfEnabled(const QString& line);

}  // namespace pilo::smoke
