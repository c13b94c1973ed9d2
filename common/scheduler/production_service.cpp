/*
 * Builds the file service on the platform's TLS connector and certificate judge, which must exist
 * first because its constructor arguments dereference them.
 */
#include "common/scheduler/production_service.hpp"

#include <chrono>

#include "common/base/local_clock.hpp"

namespace varto {

ProductionFileService::ProductionFileService(EventSink& events, MainThreadQueue& mainThread)
    : connector_(MakeTlsConnector()),
      judge_(MakeCertificateJudge()),
      service_(
          {events, mainThread, *connector_, *judge_, SystemClock(), std::chrono::seconds(10), {}}) {
}

}  // namespace varto
