#pragma once
// orlemis index [--folder DIR]: makes the store's cache (its rows and content index) fresh,
// building it when it is missing, stale or damaged, and prints where it is, its size
// against the content, and the time taken. Exit status 0, or 2 when the store cannot be
// read or the cache cannot be written.

#include <QStringList>

namespace orlemis::app {

int runIndexCommand(const QStringList& args);

}  // namespace orlemis::app
