#include "diag/self_test.h"

#include <optional>
#include <string>

#include "diag/number_text.h"
#include "diag/self_test_services.h"
#include "guard/guard.h"
#include "guard/main_loop.h"

namespace touchmute {

namespace {

SelfTestSetup setup;

constexpr double moveDelaySeconds = 0.1;
constexpr double reportDelaySeconds = 0.15;
constexpr double moveDistance = 150.0;

// Where the cursor position cannot be read, the report shows the origin, as the freeze does.
Point cursorOrOrigin() {
  return setup.events->cursorPosition().value_or(Point{});
}

void postAndRelease(Event* event) {
  if (event == nullptr) return;
  setup.events->post(hidEventTap, event);
  setup.events->release(event);
}

void writeReport(Point start) {
  const Point after = cursorOrOrigin();
  const std::int64_t held = Guard::shared().movesFrozen();
  const bool trusted = setup.services->isProcessTrusted();
  LineBuffer line;
  line.text("start=")
      .point(start)
      .text(" after=")
      .point(after)
      .text(" held=")
      .integer(held)
      .text(" trusted=")
      .boolean(trusted)
      .text("\n");
  setup.services->writeFileAtomically(setup.reportPath, line.view());
}

// Without a start position there is nothing to move the cursor from: a move placed from a
// stand-in origin would send the user's cursor there, so none is posted.
void postMove(std::optional<Point> start, EventSource* source) {
  EventServices& events = *setup.events;
  if (start) {
    Event* move = events.createMouseEvent(source, event_type::mouseMoved,
                                          Point{start->x + moveDistance, start->y}, 0);
    if (move != nullptr) events.setIntegerField(move, event_field::mouseDeltaX, 150);
    postAndRelease(move);
  }
  setup.loop->asyncAfter(reportDelaySeconds,
                         [report = start.value_or(Point{})] { writeReport(report); });
  if (source != nullptr) events.sourceRelease(source);
}

}  // namespace

void useSelfTest(const SelfTestSetup& newSetup) {
  setup = newSetup;
}

void runSelfTest() {
  EventServices& events = *setup.events;
  EventSource* source = events.sourceCreate(hidSystemState);
  const std::optional<Point> start = events.cursorPosition();
  postAndRelease(events.createKeyboardEvent(source, selfTestKeyCode, true));
  postAndRelease(events.createKeyboardEvent(source, selfTestKeyCode, false));
  setup.loop->asyncAfter(moveDelaySeconds, [start, source] { postMove(start, source); });
}

}  // namespace touchmute
