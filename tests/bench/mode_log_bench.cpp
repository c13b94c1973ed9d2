// Cost of one log line when the current file holds 10 MB, against the cost
// when it is empty. Lines are appended, so the ratio should stay near 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "common/config/setting_names.hpp"
#include "common/transfer/mode_log.hpp"
#include "tests/unit/recording_sink.hpp"

namespace {

class FixedClock final : public varto::Clock {
 public:
  varto::LocalTime Now() override { return {2024, 3, 5, 7, 9, 2}; }
};

void WriteLogLine(benchmark::State& state) {
  const std::size_t preload = static_cast<std::size_t>(state.range(0));
  char pattern[] = "/tmp/ftpvarto-bench-XXXXXX";
  const std::string directory = mkdtemp(pattern);
  {
    std::ofstream file(directory + "/FTPVartoUP_20240305_070902.log", std::ios::binary);
    const std::string line(98, 'x');
    for (std::size_t written = 0; written < preload; written += line.size() + 2) {
      file << line << "\r\n";
    }
  }
  const varto::Settings settings = {"LogDirUp=" + directory, "LogSizeUp=2000000000"};
  FixedClock clock;
  varto::test::RecordingSink sink;
  varto::ModeLogs logs(settings, clock, sink);
  for (auto _ : state) {
    logs.WriteLog("        Downloading file data.xml", varto::kModeUp);
  }
  std::filesystem::remove_all(directory);
}
BENCHMARK(WriteLogLine)->Arg(0)->Arg(10'000'000)->MinTime(1.0);

// Prints the ratio of the two cases after the usual report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  double Ratio() const {
    return times_.at("WriteLogLine/10000000/min_time:1.000") /
           times_.at("WriteLogLine/0/min_time:1.000");
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("ratio of one line, 10 MB file / empty file: %.2f\n", reporter.Ratio());
  return 0;
}
