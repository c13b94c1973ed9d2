/*
 * Runs the worker on its own thread between a start and a join. ServiceStart gathers the settings,
 * builds the worker and launches the thread; the steering calls do nothing before a worker exists.
 * The thread closes the main thread's queue as its last step, and its outcome is read from clean_
 * after the join.
 */
#include "common/scheduler/file_service.hpp"

#include <exception>
#include <utility>

#include "common/base/secure_wipe.hpp"
#include "common/config/load_settings.hpp"
#include "common/config/secret_warnings.hpp"

namespace varto {

TFTPVartoFileService::~TFTPVartoFileService() {
  if (thread_.joinable()) {
    // Release follows Terminate so that a held worker goes on with its end already requested. The
    // join must come before the members are destroyed, since the thread works through `this`.
    worker_->Terminate();
    worker_->Release();
    thread_.join();
  }
  // The key files' lines: the passwords among them.
  SecureWipe(settings_);
}

void TFTPVartoFileService::ServiceStart(const ConfigKeyOpener& openKey, WorkerRun run) {
  if (!LoadSettings(openKey, parts_.events, settings_, servicePath_)) {
    throw ServiceStartError("Operation aborted");
  }
  WarnOfReadableSecrets(settings_, parts_.events);
  worker_ = std::make_unique<TVartoThread>(
      WorkerParts{settings_, servicePath_, parts_.events, parts_.mainThread, parts_.connector,
                  parts_.judge, parts_.clock, parts_.passPause, parts_.wait});
  thread_ = std::thread([this, run] {
    // An exception that left the thread function would end the process through std::terminate.
    try {
      if (run == WorkerRun::OnePass) {
        clean_ = worker_->ExecuteOnce();
      } else {
        worker_->Execute();
        clean_ = worker_->ErrorsReported() == 0;
      }
    } catch (const std::exception& error) {
      clean_ = false;
      parts_.events.ReportError(std::string("FTPVarto worker ended: ") + error.what());
    }
    // Reached after a caught failure too, so that Serve can return.
    parts_.mainThread.Close();
  });
}

void TFTPVartoFileService::ServiceStop() {
  if (worker_) worker_->Terminate();
}

void TFTPVartoFileService::ServicePause(std::function<void()> holding) {
  if (worker_) worker_->Hold(std::move(holding));
}

void TFTPVartoFileService::ServiceContinue() {
  if (worker_) worker_->Release();
}

bool TFTPVartoFileService::WaitForWorker() {
  // The join also makes the thread's last write to clean_ visible here.
  if (thread_.joinable()) thread_.join();
  return clean_;
}

}  // namespace varto
