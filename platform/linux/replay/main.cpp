// touchmute-replay: a touchpad recording and keyboards' recordings through the Linux touchpad
// filter, the clone's stream on standard output and one summary line on standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/recording_error.h"
#include "platform/linux/replay/replay.h"
#include "platform/linux/replay/replay_options.h"

namespace {

int refused(const std::exception& error) {
  std::fprintf(stderr, "error: %s\n", error.what());
  return 2;
}

bool write(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace touchmute::linux_input;
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    const ReplayOptions options = parseReplayOptions(args);
    if (options.printDescription) return write(cloneDescriptionText(options)) ? 0 : 1;
    const ReplayRun run = runReplay(options);
    if (!write(run.output)) return 1;
    std::fprintf(stderr, "%s\n", summaryLine(run.counters).c_str());
    return 0;
  } catch (const CommandLineError& error) {
    return refused(error);
  } catch (const RecordingError& error) {
    return refused(error);
  }
}
