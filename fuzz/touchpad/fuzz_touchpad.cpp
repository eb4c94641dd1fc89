// The touchpad fuzz target: each input decodes into a pad, its settings and a run of keys, pad
// frames and changes of settings ending with a stop. The filter is driven as its driver drives
// it (advanceTo before anything at a time, then the key, frame, change or stop), and its output
// must keep the clone's protocol (the protocol checker) and, when no key opened a window or the
// filter was off throughout, equal the pad's stream event for event up to the stop. A breach
// prints the run and the output, then aborts, which libFuzzer records with its input.
// TOUCHMUTE_FUZZ_PRINT=1 prints every run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/touchpad/pad_scenario.h"
#include "fuzz/touchpad/typing_window.h"
#include "tests/touchpad_checker/frame_comparison.h"
#include "tests/touchpad_checker/frames.h"
#include "tests/touchpad_checker/protocol_checker.h"
#include "touchpad/input_codes.h"
#include "touchpad/touchpad_filter.h"

namespace {

using namespace touchmute::fuzz::touchpad;
using touchmute::touchpad::TouchpadFilter;
namespace checker = touchmute::touchpad_checker;

std::string streamText(const std::vector<InputEvent>& events, std::size_t stopBegin) {
  std::string text;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i == stopBegin) text += "-- stop --\n";
    const InputEvent& e = events[i];
    text += checker::timeText(e.timeUs) + " " + checker::eventText(e) + "\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool print = std::getenv("TOUCHMUTE_FUZZ_PRINT") != nullptr;
  const PadScenario scenario = decodeScenario(data, size);

  TouchpadFilter filter(scenario.pad, scenario.settings);
  std::vector<InputEvent> input;
  std::vector<InputEvent> output;
  for (const Step& step : scenario.steps) {
    filter.advanceTo(step.timeUs, output);
    switch (step.kind) {
      case Step::Kind::key:
        filter.key(step.keyboard, step.key);
        break;
      case Step::Kind::frame:
        input.insert(input.end(), step.events.begin(), step.events.end());
        filter.frame(step.events, output);
        break;
      case Step::Kind::settings:
        filter.changeSettings(step.timeUs, step.settings);
        break;
    }
  }
  filter.advanceTo(scenario.stopUs, output);
  const std::size_t stopBegin = output.size();
  filter.stop(output);

  // The pad's own stream must keep the protocol as its own pass-through; otherwise the run
  // proves nothing of the filter.
  std::vector<std::string> violations;
  for (std::string& v : checker::checkProtocol(scenario.pad, input, input, {input.size(), false})) {
    violations.push_back("the generated pad stream itself: " + v);
  }
  for (std::string& v : checker::checkProtocol(scenario.pad, input, output, {stopBegin, true})) {
    violations.push_back(std::move(v));
  }
  if (expectsPassThrough(scenario)) {
    for (std::string& difference :
         checker::compareExactly(input, std::span(output).first(stopBegin))) {
      violations.push_back("not an exact pass-through: " + difference);
    }
  }
  const auto& clone = filter.cloneDescription();
  namespace tp = touchmute::touchpad;
  if (scenario.pad.slotCount() > 0 && (!clone.has(tp::ev::abs, tp::abs::mtToolType) ||
                                       clone.axes[tp::abs::mtToolType].maximum < 2)) {
    violations.push_back("the clone of a pad with slots lacks ABS_MT_TOOL_TYPE up to 2");
  }

  if (print || !violations.empty()) {
    std::printf("%s", scenarioText(scenario).c_str());
    std::printf("output:\n%s", streamText(output, stopBegin).c_str());
  }
  if (violations.empty()) return 0;
  std::printf("invariant broken:\n");
  for (const std::string& v : violations) std::printf("  %s\n", v.c_str());
  std::fflush(stdout);
  std::abort();
}
