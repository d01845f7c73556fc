#include "platform/modules/module_loader.h"

#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QPluginLoader>

#include <dlfcn.h>

#include <utility>
#include <vector>

namespace zarizo::Modules {
namespace {

Q_LOGGING_CATEGORY(lcModules, "zarizo.modules")

struct Loaded {
  QObject *instance = nullptr;
  QString error;
};

QHash<QString, Loaded> &loaded() {
  static QHash<QString, Loaded> modules;
  return modules;
}

struct BeforeFirstLoad {
  std::vector<std::function<void()>> steps;
  bool ran = false;
};

BeforeFirstLoad &beforeFirstLoadSteps() {
  static BeforeFirstLoad steps;
  return steps;
}

void runBeforeFirstLoad() {
  BeforeFirstLoad &b = beforeFirstLoadSteps();
  if (b.ran)
    return;
  b.ran = true;
  for (const auto &step : std::exchange(b.steps, {}))
    step();
}

QString folderOfThisCode() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&folderOfThisCode), &info) == 0 || !info.dli_fname)
    return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace

QString directory() {
  const QString fromEnvironment = qEnvironmentVariable("ZARIZO_MODULE_DIR");
  if (!fromEnvironment.isEmpty())
    return fromEnvironment;
  static const QString own = folderOfThisCode();
  return own;
}

QString path(const QString &name) {
  return directory() + QStringLiteral("/lib") + name + QStringLiteral(".so");
}

bool isPresent(const QString &name) {
  return QFileInfo::exists(path(name));
}

QObject *instance(const QString &name, QString *error) {
  auto it = loaded().find(name);
  if (it == loaded().end()) {
    runBeforeFirstLoad();
    it = loaded().insert(name, Loaded{});
    const QString file = path(name);
    // Never unloaded: widgets and players made by the module outlive any
    // single caller.
    QPluginLoader loader(file);
    loader.setLoadHints(QLibrary::PreventUnloadHint);
    it->instance = loader.instance();
    if (!it->instance) {
      it->error = loader.errorString();
      qCWarning(lcModules).noquote() << "module" << name << "could not be loaded from" << file << "-"
                                     << it->error;
    }
  }
  if (error)
    *error = it->error;
  return it->instance;
}

bool isLoaded(const QString &name) {
  const auto it = loaded().constFind(name);
  return it != loaded().constEnd() && it->instance;
}

void beforeFirstLoad(std::function<void()> step) {
  BeforeFirstLoad &b = beforeFirstLoadSteps();
  if (b.ran)
    step();
  else
    b.steps.push_back(std::move(step));
}

} // namespace zarizo::Modules
