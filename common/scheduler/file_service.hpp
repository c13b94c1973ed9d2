#pragma once
// The service module: it assembles the settings on start and runs the worker
// on a thread of its own; stop, pause and continue only steer the worker.
// The hosts (the Windows service, the Linux daemon) own the main thread.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/config/config_key.hpp"
#include "common/config/settings.hpp"
#include "common/scheduler/main_thread_executor.hpp"
#include "common/scheduler/varto_thread.hpp"
#include "common/tls/certificate_judge.hpp"

namespace varto {

// A start that cannot go on; the host reports "Service failed on start: " and
// the text.
class ServiceStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ServiceParts {
  EventSink& events;
  MainThreadQueue& mainThread;
  TlsConnector& connector;
  CertificateJudge& judge;
  Clock& clock;
  std::chrono::milliseconds passPause{10000};
  WaitFunction wait;
};

enum class WorkerRun { Continuous, OnePass };

class TFTPVartoFileService {
 public:
  explicit TFTPVartoFileService(ServiceParts parts) : parts_(std::move(parts)) {}
  ~TFTPVartoFileService();
  TFTPVartoFileService(const TFTPVartoFileService&) = delete;
  TFTPVartoFileService& operator=(const TFTPVartoFileService&) = delete;

  // Assembles the settings and starts the worker; when the worker ends, the
  // main thread's queue is closed. Throws ServiceStartError ("Operation
  // aborted" when the configuration key is missing) or the error of the
  // assembly; no worker runs then.
  void ServiceStart(const ConfigKeyOpener& openKey, WorkerRun run = WorkerRun::Continuous);
  void ServiceStop();
  // `holding` runs once the worker holds (see TVartoThread::Hold).
  void ServicePause(std::function<void()> holding = {});
  void ServiceContinue();

  // Waits for the worker's end. True when no error reached it.
  bool WaitForWorker();

 private:
  ServiceParts parts_;
  Settings settings_;
  std::string servicePath_;
  std::unique_ptr<TVartoThread> worker_;
  std::thread thread_;
  bool clean_ = true;
};

}  // namespace varto
