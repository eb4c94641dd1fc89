// One finger the pad tracks, slotted or slotless, and what the clone has been shown of it.
#pragma once

#include <cstdint>
#include <limits>

namespace touchmute::touchpad {

// libinput makes a tap of a contact that lifts within 180 ms; one held past this is never a tap.
constexpr std::int64_t youngUs = 250'000;
// The start of a contact that was down before the first event: never young.
constexpr std::int64_t longAgoUs = std::numeric_limits<std::int64_t>::min() / 4;

struct Contact {
  std::int64_t beganUs = 0;
  bool visible = false;        // the clone shows it
  bool palm = false;           // marked MT_TOOL_PALM, or to be in the next frame
  bool palmWritten = false;    // the mark has reached the clone
  bool freezePending = false;  // a window froze it; the freeze takes hold in the next frame
  bool frozen = false;
  bool tapProof = false;     // its end waits until it is no longer young
  bool revealed = false;     // shown for a click that passed: windows and presses skip it
  bool liftedEarly = false;  // frozen, then lifted while still down: the rest of it is hidden
  bool counted = false;      // already counted as made a palm, frozen or tap-proof

  bool young(std::int64_t timeUs) const { return timeUs - beganUs < youngUs; }
  std::int64_t matureUs() const { return beganUs + youngUs; }
  // Its end must wait: lifting it now could make a tap.
  bool endHeldAt(std::int64_t timeUs) const {
    return (tapProof || frozen || freezePending) && young(timeUs);
  }
  bool hidden() const { return !visible; }
};

}  // namespace touchmute::touchpad
