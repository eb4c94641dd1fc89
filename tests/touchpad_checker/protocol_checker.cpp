#include "tests/touchpad_checker/protocol_checker.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "tests/touchpad_checker/frames.h"
#include "tests/touchpad_checker/pad_tracker.h"
#include "touchpad/input_codes.h"

namespace touchmute::touchpad_checker {

namespace ev = touchpad::ev;
namespace abs = touchpad::abs;
namespace btn = touchpad::btn;

int highestToolFingers(const DeviceDescription& pad) {
  for (int n = 5; n >= 1; --n) {
    if (pad.has(ev::key, toolCode(n))) return n;
  }
  return 0;
}

bool cloneAdvertises(const DeviceDescription& pad, std::uint16_t type, std::uint16_t code) {
  if (type == ev::syn) return true;
  if (type == ev::abs && code == abs::mtToolType && pad.slotCount() > 0) return true;
  return pad.has(type, code);
}

namespace {

constexpr std::int64_t kYoungUs = 250000;

struct CloneSlot {
  bool present = false;
  std::int32_t id = -1;
  std::int64_t beganUs = 0;
  std::int32_t toolType = 0;  // the kernel keeps it across contacts
};

struct CloneState {
  std::vector<CloneSlot> slots;
  int currentSlot = 0;
  bool touch = false;
  std::uint8_t tools = 0;
  std::bitset<0x300> buttons;
  std::int64_t touchBeganUs = kBeforeStreamUs;
  std::vector<SlotlessFinger> slotless;  // oldest first

  int presentSlots() const {
    return static_cast<int>(
        std::count_if(slots.begin(), slots.end(), [](const CloneSlot& s) { return s.present; }));
  }
};

int highestBit(std::uint8_t tools) {
  return tools ? std::bit_width(tools) : 0;
}

bool onlySynAndMsc(std::span<const InputEvent> frame) {
  return std::all_of(frame.begin(), frame.end(),
                     [](const InputEvent& e) { return e.type == ev::syn || e.type == ev::msc; });
}

enum class FrameKind { image, ownLift, stop };

class ProtocolCheck final {
 public:
  ProtocolCheck(const DeviceDescription& pad, std::span<const InputEvent> input,
                std::span<const InputEvent> output, const CheckOptions& options)
      : pad_(pad),
        input_(input),
        output_(output),
        options_(options),
        in_(splitFrames(input)),
        out_(splitFrames(output)),
        tracker_(pad, input),
        slots_(pad.slotCount()),
        cap_(highestToolFingers(pad)) {
    const PadState& start = tracker_.state();
    clone_.slots.resize(start.slots.size());
    for (std::size_t s = 0; s < start.slots.size(); ++s) {
      clone_.slots[s].present = start.slots[s].present;
      clone_.slots[s].id = start.slots[s].id;
      clone_.slots[s].beganUs = start.slots[s].beganUs;
    }
    clone_.currentSlot = start.currentSlot;
    clone_.touch = start.touch;
    clone_.tools = start.tools;
    clone_.buttons = start.buttons;
    clone_.touchBeganUs = start.touchBeganUs;
    clone_.slotless = start.slotless;
  }

  std::vector<std::string> run() {
    std::size_t stopFrame = out_.frames.size();
    if (options_.stopBegin) {
      stopFrame = static_cast<std::size_t>(
          std::lower_bound(out_.frames.begin(), out_.frames.end(), *options_.stopBegin,
                           [](const FrameSpan& f, std::size_t index) { return f.begin < index; }) -
          out_.frames.begin());
    }
    bool inStop = false;
    for (std::size_t j = 0; j < out_.frames.size(); ++j) {
      const FrameSpan& o = out_.frames[j];
      inStop = inStop || j >= stopFrame;
      if (!inStop) {
        while (nextIn_ < in_.frames.size() && in_.frames[nextIn_].timeUs < o.timeUs) dropInput();
        if (nextIn_ < in_.frames.size() && in_.frames[nextIn_].timeUs == o.timeUs) {
          const bool last = nextIn_ + 1 == in_.frames.size();
          if (options_.stopBegin || !last || looksLikeImage(o, in_.frames[nextIn_])) {
            image(o);
            continue;
          }
          inStop = true;
        } else if (!options_.stopBegin && nextIn_ == in_.frames.size() && !in_.frames.empty() &&
                   o.timeUs >= in_.frames.back().timeUs) {
          inStop = true;
        }
      }
      if (inStop) {
        while (nextIn_ < in_.frames.size()) dropInput();
        stop(o);
      } else {
        ownLift(o);
      }
    }
    while (nextIn_ < in_.frames.size()) dropInput();
    if (out_.hasUnended) {
      report(output_[out_.unendedBegin].timeUs,
             "the output's last frame is not ended by SYN_REPORT (" +
                 std::to_string(output_.size() - out_.unendedBegin) + " events after it)");
    }
    if (options_.stopped) checkNothingLeft();
    return std::move(violations_);
  }

 private:
  std::span<const InputEvent> eventsOf(std::span<const InputEvent> stream, const FrameSpan& f) {
    return stream.subspan(f.begin, f.end - f.begin);
  }

  void report(std::int64_t timeUs, const std::string& what) {
    violations_.push_back("frame " + timeText(timeUs) + ": " + what);
  }

  bool looksLikeImage(const FrameSpan& o, const FrameSpan& i) {
    const auto out = eventsOf(output_, o);
    const auto in = eventsOf(input_, i);
    if (onlySynAndMsc(in)) return std::equal(out.begin(), out.end(), in.begin(), in.end());
    return std::any_of(out.begin(), out.end(), [&](const InputEvent& e) {
      return e.type != ev::syn && std::find(in.begin(), in.end(), e) != in.end();
    });
  }

  // An input frame that reached the clone as no frame at all.
  void dropInput() {
    const FrameSpan& f = in_.frames[nextIn_];
    const auto events = eventsOf(input_, f);
    if (onlySynAndMsc(events)) {
      report(f.timeUs,
             "the input frame holds only EV_SYN/EV_MSC, so it passes unchanged, "
             "but it was not written");
    }
    const PadFrame pad = tracker_.advance(events, nextIn_);
    lastInputUs_ = f.timeUs;
    ++nextIn_;
    CloneState unchanged = clone_;
    checkFingers(f.timeUs, FrameKind::image, pad.before, pad.after, unchanged);
  }

  void image(const FrameSpan& o) {
    const FrameSpan& i = in_.frames[nextIn_];
    const auto in = eventsOf(input_, i);
    const PadFrame pad = tracker_.advance(in, nextIn_);
    lastInputUs_ = i.timeUs;
    ++nextIn_;
    const auto out = eventsOf(output_, o);
    const bool changed = !std::equal(out.begin(), out.end(), in.begin(), in.end());
    if (changed && onlySynAndMsc(out)) {
      report(o.timeUs, "the filter changed the frame and left only EV_SYN/EV_MSC in it");
    }
    checkMonotonic(o);
    const CloneState before = clone_;
    apply(o, FrameKind::image, &pad, in);
    checkFingers(o.timeUs, FrameKind::image, pad.before, pad.after, before);
  }

  void ownLift(const FrameSpan& o) {
    const auto out = eventsOf(output_, o);
    if (o.timeUs <= lastInputUs_ && nextIn_ > 0) {
      report(o.timeUs, "a second output frame for the input frame at " + timeText(lastInputUs_) +
                           ", or a frame of the filter's own that is not after it");
    }
    checkMonotonic(o);
    for (const InputEvent& e : out) {
      const bool allowed = e.type == ev::syn || (e.type == ev::abs && e.code == abs::mtSlot) ||
                           (e.type == ev::abs && e.code == abs::mtTrackingId && e.value == -1) ||
                           (e.type == ev::key && isFingerKey(e.code));
      if (!allowed) {
        report(o.timeUs,
               "a frame of the filter's own (no input frame at its time) may only "
               "lift contacts, but it writes " +
                   eventText(e));
      }
    }
    const CloneState before = clone_;
    apply(o, FrameKind::ownLift, nullptr, {});
    const bool lifted = clone_.presentSlots() < before.presentSlots() ||
                        highestBit(clone_.tools) < highestBit(before.tools) ||
                        (before.touch && !clone_.touch);
    if (!lifted) report(o.timeUs, "a frame of the filter's own that lifts nothing");
    const PadState& pad = tracker_.state();
    checkFingers(o.timeUs, FrameKind::ownLift, pad, pad, before);
  }

  void stop(const FrameSpan& o) {
    ++stopFrames_;
    if (stopFrames_ == 3) report(o.timeUs, "the stop writes more than two frames");
    if (!in_.frames.empty() && o.timeUs < in_.frames.back().timeUs) {
      report(o.timeUs, "a stop frame stamped before the last input frame at " +
                           timeText(in_.frames.back().timeUs));
    }
    if (onlySynAndMsc(eventsOf(output_, o))) {
      report(o.timeUs, "a stop frame with nothing to say");
    }
    const CloneState before = clone_;
    apply(o, FrameKind::stop, nullptr, {});
    const PadState& pad = tracker_.state();
    checkFingers(o.timeUs, FrameKind::stop, pad, pad, before);
  }

  void checkMonotonic(const FrameSpan& o) {
    if (o.timeUs < lastOutputUs_) {
      report(o.timeUs, "stamped before the output frame at " + timeText(lastOutputUs_));
    }
    lastOutputUs_ = std::max(lastOutputUs_, o.timeUs);
  }

  static constexpr std::size_t kAdded = static_cast<std::size_t>(-1);

  // The input event an output event passes on, or kAdded: same time, type, code and value, not
  // matched yet, preferring one that went to the same slot.
  std::size_t passedFrom(const InputEvent& e, int slot, std::span<const InputEvent> in,
                         const PadFrame* pad, std::vector<bool>& used) {
    std::size_t any = kAdded;
    for (std::size_t k = 0; k < in.size(); ++k) {
      if (used[k] || !(in[k] == e)) continue;
      if (!pad || pad->slotOfEvent[k] == slot || slot < 0) {
        used[k] = true;
        return k;
      }
      if (any == kAdded) any = k;
    }
    if (any != kAdded) used[any] = true;
    return any;
  }

  void apply(const FrameSpan& o, FrameKind kind, const PadFrame* pad,
             std::span<const InputEvent> in) {
    const auto out = eventsOf(output_, o);
    std::vector<bool> used(in.size(), false);
    const bool touchBefore = clone_.touch;
    const int countBefore = highestBit(clone_.tools);
    const int presentBefore = clone_.presentSlots();

    // Where in the frame each slot begins a contact, so data written before its tracking id
    // (order inside a frame is free) still has a contact to go to.
    std::vector<std::pair<std::size_t, int>> begins;
    {
      int slot = clone_.currentSlot;
      for (std::size_t k = 0; k < out.size(); ++k) {
        const InputEvent& e = out[k];
        if (e.type == ev::abs && e.code == abs::mtSlot && e.value >= 0 && e.value < slots_) {
          slot = e.value;
        }
        if (e.type == ev::abs && e.code == abs::mtTrackingId && e.value >= 0) {
          begins.emplace_back(k, slot);
        }
      }
    }
    const auto beginsLater = [&](std::size_t k, int slot) {
      return std::any_of(begins.begin(), begins.end(),
                         [&](const auto& b) { return b.first > k && b.second == slot; });
    };

    for (std::size_t k = 0; k < out.size(); ++k) {
      const InputEvent& e = out[k];
      const std::string what = eventText(e);
      if (e.timeUs > o.timeUs) {
        report(o.timeUs, what + " is stamped " + timeText(e.timeUs) + ", after its frame");
      }
      if (e.type == ev::syn) {
        if (e.code != touchpad::syn::report) report(o.timeUs, "writes " + what);
        continue;
      }
      const bool slotEvent = isSlotCode(e.type, e.code) && slots_ > 0;
      std::size_t source = kind == FrameKind::image
                               ? passedFrom(e, slotEvent ? clone_.currentSlot : -1, in, pad, used)
                               : kAdded;
      // An end written to a slot that shows a contact, equal only to the pad's end of another
      // slot, is the filter's own lift (a frozen contact's, while it holds the other end).
      if (source != kAdded && slotEvent && e.code == abs::mtTrackingId && e.value == -1 &&
          pad->slotOfEvent[source] != clone_.currentSlot &&
          clone_.slots[static_cast<std::size_t>(clone_.currentSlot)].present) {
        used[source] = false;
        source = kAdded;
      }
      const bool passed = source != kAdded;
      if (!cloneAdvertises(pad_, e.type, e.code)) {
        if (!passed) {
          report(o.timeUs, "writes " + what + ", a code the clone does not advertise");
        }
        continue;  // the kernel drops it
      }
      if (e.type == ev::key) {
        applyKey(e);
        continue;
      }
      if (e.type != ev::abs) continue;
      if (e.code == abs::mtSlot) {
        if (e.value < 0 || e.value >= slots_) {
          report(o.timeUs, "selects slot " + std::to_string(e.value) + ", beyond the pad's " +
                               std::to_string(slots_));
        } else {
          clone_.currentSlot = e.value;
        }
        continue;
      }
      if (!slotEvent) continue;
      const int s = clone_.currentSlot;
      CloneSlot& slot = clone_.slots[static_cast<std::size_t>(s)];
      if (passed && pad && pad->slotOfEvent[source] != s && e.code != abs::mtToolType &&
          pad->after.slots[static_cast<std::size_t>(s)].values[e.code - kFirstSlotCode] !=
              e.value) {
        report(o.timeUs, "the pad's " + what + " of slot " +
                             std::to_string(pad->slotOfEvent[source]) + " is written to slot " +
                             std::to_string(s) + " (ABS_MT_SLOT missing before it)");
      }
      if (e.code == abs::mtTrackingId) {
        applyTrackingId(o.timeUs, e, s, slot, kind, pad, passed);
        continue;
      }
      if (!slot.present && !beginsLater(k, s)) {
        report(o.timeUs, what + " for slot " + std::to_string(s) + ", which holds no contact");
      }
      if (e.code == abs::mtToolType) slot.toolType = e.value;
    }
    applyFingerKeys(o.timeUs, touchBefore, countBefore, presentBefore, kind, pad);
  }

  void applyTrackingId(std::int64_t timeUs, const InputEvent& e, int s, CloneSlot& slot,
                       FrameKind kind, const PadFrame* pad, bool passed) {
    const std::string where = " in slot " + std::to_string(s);
    if (e.value >= 0) {
      if (slot.present && slot.id == e.value) return;  // unchanged: the kernel drops it
      if (slot.present) {
        if (!passed) {
          report(timeUs, "tracking id " + std::to_string(e.value) + where + " replaces contact " +
                             idText(slot.id) + " without its end");
        } else {
          checkYoungLift(timeUs, slot.beganUs, where, kind, pad && (pad->endedSlots >> s & 1),
                         slot.toolType);
        }
      }
      slot.present = true;
      slot.id = e.value;
      slot.beganUs = timeUs;
      if (pad) {
        const PadSlot& padSlot = pad->after.slots[static_cast<std::size_t>(s)];
        if (padSlot.present && padSlot.id == e.value) slot.beganUs = padSlot.beganUs;
      } else {
        const PadSlot& padSlot = tracker_.state().slots[static_cast<std::size_t>(s)];
        if (padSlot.present && padSlot.id == e.value) slot.beganUs = padSlot.beganUs;
      }
      return;
    }
    if (!slot.present) {
      report(timeUs, "ABS_MT_TRACKING_ID -1" + where + ", which holds no contact");
      return;
    }
    checkYoungLift(timeUs, slot.beganUs, where + " (contact " + idText(slot.id) + ")", kind,
                   pad && (pad->endedSlots >> s & 1), slot.toolType);
    slot.present = false;
    slot.id = -1;
  }

  static std::string idText(std::int32_t id) {
    return id == kUnknownId ? std::string("begun before the stream") : std::to_string(id);
  }

  void checkYoungLift(std::int64_t timeUs, std::int64_t beganUs, const std::string& which,
                      FrameKind kind, bool padLifted, std::int32_t toolType) {
    if (timeUs - beganUs >= kYoungUs) return;
    if (kind == FrameKind::image && padLifted) return;
    if (kind == FrameKind::stop && toolType == touchpad::mt_tool::palm) return;
    report(timeUs, "lifts a young contact" + which + ", " +
                       std::to_string((timeUs - beganUs) / 1000) +
                       " ms after it began, though the pad did not lift it" +
                       (kind == FrameKind::stop ? " and it is not marked MT_TOOL_PALM" : ""));
  }

  void applyKey(const InputEvent& e) {
    if (e.code == btn::touch) {
      clone_.touch = e.value != 0;
    } else if (const int n = toolFingers(e.code)) {
      const auto bit = static_cast<std::uint8_t>(1u << (n - 1));
      clone_.tools =
          e.value ? (clone_.tools | bit) : (clone_.tools & static_cast<std::uint8_t>(~bit));
    } else {
      clone_.buttons.set(e.code, e.value != 0);
    }
  }

  // The contacts BTN_TOUCH and BTN_TOOL_* tell, judged on the frame as a whole: libinput reads
  // BTN_TOOL_TRIPLETAP 0 and BTN_TOOL_QUADTAP 1 in one frame as one more finger.
  void applyFingerKeys(std::int64_t timeUs, bool touchBefore, int countBefore, int presentBefore,
                       FrameKind kind, const PadFrame* pad) {
    const PadState& padNow = pad ? pad->after : tracker_.state();
    if (!touchBefore && clone_.touch) {
      clone_.touchBeganUs = padNow.touch ? padNow.touchBeganUs : timeUs;
    }
    if (touchBefore && !clone_.touch && slots_ == 0) {
      checkYoungLift(timeUs, clone_.touchBeganUs, " (the pad's one contact, BTN_TOUCH)", kind,
                     pad && pad->touchFell, 0);
    }
    updateSlotless(timeUs, kind, pad, countBefore, presentBefore);
  }

  // Slotless contacts on the clone: fingers its count tells beyond the contacts in its slots.
  // A fall of the count beyond the slot contacts that ended lifts the newest of them; a slot
  // contact that begins while the count stays (a finger taking a slot) lifts none.
  void updateSlotless(std::int64_t timeUs, FrameKind kind, const PadFrame* pad, int countBefore,
                      int presentBefore) {
    const int count = highestBit(clone_.tools);
    const int present = clone_.presentSlots();
    const int now = beyondSlots(clone_.touch, count, present);
    const PadState& padNow = pad ? pad->after : tracker_.state();
    const bool countRose = count > countBefore;
    // When a finger beyond the slots began, as far as the clone's count tells. A rise to the
    // pad's highest count while such fingers are shown already may stand for more fingers than
    // it tells, so which one a later fall lifts is unknown: such a finger is not judged young.
    const bool capped = cap_ > 0 && count >= cap_ && !clone_.slotless.empty();
    if (static_cast<int>(clone_.slotless.size()) < now) {
      addSlotless(timeUs, static_cast<std::size_t>(now) - clone_.slotless.size(), padNow,
                  !countRose || capped);
    }
    int lifted = std::max(0, (countBefore - count) - std::max(0, presentBefore - present));
    // The pad lowered its own count beyond its slot contacts that ended: libinput reads the same
    // fall on the pad, so it is the pad's lift, even where the pad's fingers
    // were never more than its slots.
    const bool padLifted =
        pad && (pad->slotlessEnded > 0 ||
                fingerCount(pad_, pad->before) - fingerCount(pad_, pad->after) >
                    std::max(0, pad->before.presentSlots() - pad->after.presentSlots()));
    // Fingers the clone's count tells beyond its slot contacts but within its slot count are no
    // fingers beyond the slots (the pad's count fell within its slots as a slot ended, or the
    // filter hides a slot contact): nothing young is lifted with them.
    const int beyondSlotCount = std::max(0, countBefore - slots_);
    while (static_cast<int>(clone_.slotless.size()) > now) {
      const bool phantom = slots_ > 0 && static_cast<int>(clone_.slotless.size()) > beyondSlotCount;
      if (lifted-- > 0 && !phantom) {
        checkYoungLift(timeUs, clone_.slotless.back().beganUs, " (a slotless contact, BTN_TOOL_*)",
                       kind, padLifted, 0);
      }
      clone_.slotless.pop_back();
    }
  }

  // Fingers the clone's count adds beyond the slots. They are the newest of the pad's fingers
  // the clone did not show yet (a held finger the pad has ended is no longer among the pad's);
  // any beyond those began, as far as can be told, no earlier than the newest the pad holds.
  void addSlotless(std::int64_t timeUs, std::size_t added, const PadState& padNow, bool unknown) {
    std::vector<SlotlessFinger> unshown;
    for (const SlotlessFinger& finger : padNow.slotless) {
      const bool shown =
          std::any_of(clone_.slotless.begin(), clone_.slotless.end(),
                      [&finger](const SlotlessFinger& c) { return c.serial == finger.serial; });
      if (!shown) unshown.push_back(finger);
    }
    const std::size_t matched = std::min(added, unshown.size());
    const std::int64_t newest = padNow.slotless.empty() ? timeUs : padNow.slotless.back().beganUs;
    for (std::size_t n = matched; n < added; ++n) {
      clone_.slotless.push_back({unknown ? kBeforeStreamUs : newest, -1});
    }
    for (std::size_t n = unshown.size() - matched; n < unshown.size(); ++n) {
      clone_.slotless.push_back(unshown[n]);
      if (unknown) clone_.slotless.back().beganUs = kBeforeStreamUs;
    }
  }

  // Fingers beyond the contacts a state shows in its slots (on a pad without slots, beyond its
  // one contact).
  int beyondSlots(bool touch, int fingers, int presentSlots) const {
    if (slots_ == 0) return touch ? std::max(0, fingers - 1) : 0;
    return std::max(0, fingers - presentSlots);
  }

  // Whether the clone shows other contacts than the pad holds: a hidden contact, or a visible
  // one whose end is held back.
  // `bySlotCount` counts fingers beyond the slot count, as the rules define a finger beyond the
  // slots; otherwise beyond the contacts shown in slots, which also sees a held finger beyond
  // the slots once a slot has ended.
  bool hiddenOrHeld(const PadState& pad, const CloneState& clone, bool bySlotCount) const {
    if (slots_ == 0) {
      if (pad.touch != clone.touch) return true;
    } else {
      for (std::size_t s = 0; s < clone.slots.size(); ++s) {
        const PadSlot& p = pad.slots[s];
        const CloneSlot& c = clone.slots[s];
        if (p.present != c.present) return true;
        // A restart continues a contact under its old id, so by the slot count an id alone
        // tells nothing hidden.
        if (!bySlotCount && p.present && p.id != c.id && p.id != kUnknownId && c.id != kUnknownId) {
          return true;
        }
      }
    }
    if (bySlotCount) {
      return slotlessCount(pad_, pad.touch, fingerCount(pad_, pad)) !=
             slotlessCount(pad_, clone.touch, highestBit(clone.tools));
    }
    return beyondSlots(pad.touch, fingerCount(pad_, pad), pad.presentSlots()) !=
           beyondSlots(clone.touch, highestBit(clone.tools), clone.presentSlots());
  }

  void checkFingers(std::int64_t timeUs, FrameKind kind, const PadState& padBefore,
                    const PadState& padAfter, const CloneState& cloneBefore) {
    const CloneState& clone = clone_;
    if (std::popcount(clone.tools) > 1) {
      report(timeUs, "leaves " + std::to_string(std::popcount(clone.tools)) +
                         " BTN_TOOL_* codes down at once");
    }
    const int count = highestBit(clone.tools);
    const bool rewritten = kind != FrameKind::image ||
                           hiddenOrHeld(padBefore, cloneBefore, false) ||
                           hiddenOrHeld(padAfter, clone, false);
    // A pad may say more fingers than it shows in slots while none is beyond its slot count;
    // once nothing is hidden there, the filter writes the pad's own count back.
    const bool padOwnAllowed = kind == FrameKind::image &&
                               !hiddenOrHeld(padBefore, cloneBefore, true) &&
                               !hiddenOrHeld(padAfter, clone, true);
    if (rewritten && padOwnAllowed && clone.touch == padAfter.touch &&
        clone.tools == padAfter.tools) {
      return;
    }
    const std::string shown =
        "BTN_TOUCH " + std::to_string(clone.touch) + " and " +
        (count ? codeText(ev::key, toolCode(count)) : std::string("no BTN_TOOL_*"));
    if (!rewritten) {
      if (clone.touch != padAfter.touch || clone.tools != padAfter.tools) {
        const int padCount = highestBit(padAfter.tools);
        report(timeUs, "the clone shows " + shown + " where the pad shows BTN_TOUCH " +
                           std::to_string(padAfter.touch) + " and " +
                           (padCount ? codeText(ev::key, toolCode(padCount))
                                     : std::string("no BTN_TOOL_*")) +
                           ", though no contact is hidden or held back");
      }
      return;
    }
    const int visibleSlotted = clone.presentSlots();
    if (cap_ == 0) {
      if (slots_ > 0 && clone.touch != (visibleSlotted > 0)) {
        report(timeUs, "the clone shows " + shown + " with " + std::to_string(visibleSlotted) +
                           " visible contacts");
      }
      return;
    }
    if (clone.touch != (count > 0)) {
      report(timeUs, "the clone shows " + shown +
                         ": BTN_TOUCH must be 1 exactly while a "
                         "BTN_TOOL_* counts a visible contact");
      return;
    }
    const int wanted = std::min(visibleSlotted, cap_);
    const bool slotlessAround =
        slots_ == 0 || slotlessCount(pad_, padBefore.touch, fingerCount(pad_, padBefore)) > 0 ||
        slotlessCount(pad_, padAfter.touch, fingerCount(pad_, padAfter)) > 0 ||
        highestBit(cloneBefore.tools) > cloneBefore.presentSlots();
    if (count < wanted || (!slotlessAround && count != wanted)) {
      report(timeUs, "the clone shows " + shown + " with " + std::to_string(visibleSlotted) +
                         " visible contacts in its slots");
    }
  }

  void checkNothingLeft() {
    const std::int64_t endUs = output_.empty() ? 0 : output_.back().timeUs;
    for (std::size_t s = 0; s < clone_.slots.size(); ++s) {
      if (clone_.slots[s].present) {
        report(endUs, "at the end, slot " + std::to_string(s) + " still holds contact " +
                          idText(clone_.slots[s].id));
      }
    }
    if (clone_.touch) report(endUs, "at the end, BTN_TOUCH is still down");
    if (clone_.tools) {
      report(endUs, "at the end, BTN_TOOL_* for " + std::to_string(highestBit(clone_.tools)) +
                        " is still down");
    }
    for (std::size_t code = 0; code < clone_.buttons.size(); ++code) {
      if (clone_.buttons.test(code)) {
        report(endUs, "at the end, " + codeText(ev::key, static_cast<std::uint16_t>(code)) +
                          " is still pressed");
      }
    }
  }

  const DeviceDescription& pad_;
  std::span<const InputEvent> input_;
  std::span<const InputEvent> output_;
  CheckOptions options_;
  SplitStream in_;
  SplitStream out_;
  PadTracker tracker_;
  int slots_;
  int cap_;
  CloneState clone_;
  std::size_t nextIn_ = 0;
  std::int64_t lastInputUs_ = 0;
  std::int64_t lastOutputUs_ = std::numeric_limits<std::int64_t>::min();
  int stopFrames_ = 0;
  std::vector<std::string> violations_;
};

}  // namespace

std::vector<std::string> checkProtocol(const DeviceDescription& pad,
                                       std::span<const InputEvent> input,
                                       std::span<const InputEvent> output,
                                       const CheckOptions& options) {
  return ProtocolCheck(pad, input, output, options).run();
}

}  // namespace touchmute::touchpad_checker
