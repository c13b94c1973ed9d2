#pragma once
// The start's check of who may read or replace the service's secrets: a
// warning for each one that others may read or change. The service goes on all the same.
#include <functional>
#include <string>
#include <string_view>

#include "common/base/event_sink.hpp"
#include "common/config/settings.hpp"

namespace varto {

// One warning "<what> <name> can be read or changed by others: <who>" when
// `otherReaders` names anyone, or "<what> <name>: <failure>" when it throws.
void WarnIfOthersRead(EventSink& events, std::string_view what, const std::string& name,
                      const std::function<std::string()>& otherReaders);

// The cipher key file and the key files of the settings, each file once;
// one that is not there is reported elsewhere, or not at all.
void WarnOfReadableSecrets(const Settings& settings, EventSink& events);

}  // namespace varto
