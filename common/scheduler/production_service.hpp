#pragma once
// The service module as both hosts run it: the platform's TLS and
// certificate checks, the system clock, the real pause between passes and
// the real waits. The host brings its event sink and its main thread.
#include <memory>

#include "common/base/event_sink.hpp"
#include "common/scheduler/file_service.hpp"
#include "common/scheduler/main_thread_executor.hpp"
#include "common/tls/certificate_judge.hpp"
#include "common/tls/tls_stream.hpp"

namespace varto {

class ProductionFileService {
 public:
  ProductionFileService(EventSink& events, MainThreadQueue& mainThread);
  TFTPVartoFileService& Service() { return service_; }

 private:
  std::unique_ptr<TlsConnector> connector_;
  std::unique_ptr<CertificateJudge> judge_;
  TFTPVartoFileService service_;
};

}  // namespace varto
