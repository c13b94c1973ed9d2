// FTPVartoService.exe: the transfer service as a Windows service program.
// Without a switch it runs as the service control manager starts it; with
// INSTALL or UNINSTALL it registers or removes the service and ends.
#include <windows.h>
// CommandLineToArgvW needs windows.h first.
#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "common/scheduler/service_command.hpp"
#include "platform/win/event_log_sink.hpp"
#include "platform/win/service_install.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"
#include "service/service_host.hpp"

namespace {

std::vector<std::string> ProgramArguments() {
  int count = 0;
  wchar_t** list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  const varto::win::UniqueLocalMemory owner(static_cast<void*>(list));
  std::vector<std::string> arguments;
  for (int index = 1; list != nullptr && index < count; ++index) {
    arguments.push_back(varto::win::ToUtf8(list[index]));
  }
  return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
  try {
    const varto::ServiceCommand command = varto::ParseServiceCommand(ProgramArguments());
    switch (command.action) {
      case varto::ServiceAction::Install:
        return varto::InstallFileService(command.silent);
      case varto::ServiceAction::Uninstall:
        return varto::UninstallFileService(command.silent);
      case varto::ServiceAction::Run:
        break;
    }
    return varto::RunFileService();
  } catch (const std::exception& error) {
    varto::EventLogSink().ReportError(std::string("FTPVarto service: ") + error.what());
    return 1;
  }
}
