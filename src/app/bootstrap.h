#pragma once

#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zarizo {

// The start-up sequence stopped; the reason was logged already.
class StartupAborted : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// One step of the start-up sequence. A step that throws ends the sequence.
struct BootstrapStep {
  QString name;
  std::function<QCoro::Task<void>()> run;
};

// Runs the steps in order, each after the previous one finished, then
// builds the first container. Throws what a failed step threw.
QCoro::Task<std::shared_ptr<ProviderContainer>>
runBootstrap(std::vector<BootstrapStep> steps,
             std::function<QCoro::Task<std::shared_ptr<ProviderContainer>>()> createContainer);

// The start-up sequence of the application, in its fixed order.
std::vector<BootstrapStep> defaultBootstrapSteps();

// A container with everything a new container is given before use.
QCoro::Task<std::shared_ptr<ProviderContainer>> createProviderContainer();

// The whole start-up sequence. The signed-in flag says what the kept
// session says by the time the container is handed over.
QCoro::Task<std::shared_ptr<ProviderContainer>> bootstrap();

// Moves "<name>.sqlite" from the documents folder into the
// application-support folder (replacing a file there). Returns whether a
// file was moved; throws when copying or deleting fails.
bool moveOldDatabaseFile(const QString &documentsDir, const QString &supportDir, bool debug);

// Installs the handler that files errors reported through Qt's logging
// (critical and fatal messages) as automatic feedback.
void installToolkitErrorHandler();

// Makes sure media playback can start later: the C number format the engine
// needs, and its module installed beside the application. The engine is not
// loaded here.
void initializeMediaPlayback();

} // namespace zarizo
