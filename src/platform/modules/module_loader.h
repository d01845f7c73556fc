#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace zarizo {

// Heavy engines (the web engine, the media player) live in shared modules
// of their own beside libApp, so that a start that never needs them never
// maps them. A module is loaded the first time it is asked for and stays
// loaded for the life of the process.
namespace Modules {

// The folder the modules are looked up in: ZARIZO_MODULE_DIR when set,
// otherwise the folder of the library (or program) that holds this code.
QString directory();
// The full path of module `name` ("ZarizoWeb" -> <directory>/libZarizoWeb.so).
QString path(const QString &name);
// Whether the module's file is there (without loading it).
bool isPresent(const QString &name);

// The module's plugin instance, loaded on the first call; null when it could
// not be loaded, with the reason in `error` (the same reason on every later
// call: a failed load is not retried).
QObject *instance(const QString &name, QString *error = nullptr);
// Whether `name` has been loaded in this process.
bool isLoaded(const QString &name);

// Runs `step` just before the first module of the process loads (at once if
// one already has). The engines start threads that read the process's font
// configuration, so whatever adds fonts to it does so here, never while they
// run.
void beforeFirstLoad(std::function<void()> step);

} // namespace Modules
} // namespace zarizo
