/*
 * Replays recorded scroll frames through a touchpad filter, one per step and round again at the
 * end, on a made-up clock that moves on by one frame interval each time. The constructor sets the
 * scene by order: a key typed before the landing puts the fingers' start inside the window, while
 * one typed after it opens the window over fingers already down. Each step leaves its input in
 * frame_ and the filter's output in out_, where problem() compares them.
 */
#include "bench/touchpad_frames.h"

#include <algorithm>

#include "bench/synaptics_scroll.h"

namespace touchmute::bench {

namespace {

using touchpad::InputEvent;
namespace ev = touchpad::ev;

constexpr std::int64_t frameUs = 12'500;
// A letter every 512 frames (6.4 s) keeps a 10 s window open for as long as the run lasts.
constexpr std::uint64_t framesPerKey = 512;

// The Synaptics clickpad of the recording: two slots, fingers up to four.
touchpad::DeviceDescription synapticsClickpad() {
  namespace abs = touchpad::abs;
  namespace btn = touchpad::btn;
  touchpad::DeviceDescription d;
  d.name = "SynPS/2 Synaptics TouchPad";
  d.properties.set(touchpad::prop::pointer);
  d.properties.set(touchpad::prop::buttonPad);
  d.codes[ev::syn].set(ev::key);
  d.codes[ev::syn].set(ev::abs);
  for (std::uint16_t k : {btn::left, btn::touch, btn::toolFinger, btn::toolDoubleTap,
                          btn::toolTripleTap, btn::toolQuadTap}) {
    d.codes[ev::key].set(k);
  }
  auto axis = [&d](std::uint16_t code, std::int32_t min, std::int32_t max) {
    d.codes[ev::abs].set(code);
    d.axes[code] = touchpad::AbsAxis{0, min, max, 8, 0, 0};
  };
  axis(abs::x, 1472, 5472);
  axis(abs::y, 1408, 4448);
  axis(abs::pressure, 0, 255);
  axis(abs::mtSlot, 0, 1);
  axis(abs::mtPositionX, 1472, 5472);
  axis(abs::mtPositionY, 1408, 4448);
  axis(abs::mtTrackingId, 0, 65535);
  axis(abs::mtPressure, 0, 255);
  return d;
}

touchpad::TouchpadSettings longWindow() {
  touchpad::TouchpadSettings s;
  s.windowMs = 10'000;
  return s;
}

}  // namespace

TouchpadFrames::TouchpadFrames(TouchpadScene scene)
    : scene_(scene), filter_(synapticsClickpad(), longWindow()) {
  out_.reserve(256);
  for (const RecordedEvent& e : scrollMoves) {
    recording_.push_back({0, e.type, e.code, e.value});
    // Each entry is the index just past a frame's closing event: frames of 7 and 5 events give 7
    // and 12. step() needs at least one entry, and events after the last are not played.
    if (e.type == ev::syn) frameEnds_.push_back(recording_.size());
  }
  if (scene_ == TouchpadScene::hiddenInWindow) typeKey();
  std::vector<InputEvent> landing;
  for (const RecordedEvent& e : scrollLanding)
    landing.push_back({timeUs_, e.type, e.code, e.value});
  filter_.frame(landing, out_);
  timeUs_ += frameUs;
  if (scene_ == TouchpadScene::palmsInWindow) typeKey();
  // Warm up: one pass over the recording, so every buffer has the size it keeps.
  for (std::size_t i = 0; i < frameEnds_.size(); ++i) step();
}

void TouchpadFrames::typeKey() {
  filter_.key(0, {timeUs_, ev::key, touchpad::key::a, 1});
  filter_.key(0, {timeUs_, ev::key, touchpad::key::a, 0});
}

std::size_t TouchpadFrames::step() {
  const bool typing =
      scene_ == TouchpadScene::hiddenInWindow || scene_ == TouchpadScene::palmsInWindow;
  if (typing && ++frames_ % framesPerKey == 0) typeKey();
  // With ends 7 and 12, a next_ of 1 plays events 7 to 11 and then wraps to 0.
  const std::size_t begin = next_ == 0 ? 0 : frameEnds_[next_ - 1];
  frame_ = std::span(recording_).subspan(begin, frameEnds_[next_] - begin);
  next_ = next_ + 1 == frameEnds_.size() ? 0 : next_ + 1;
  // frame_ is a view into recording_, so this overwrites the stored times; without it a second
  // pass would repeat old times. recording_ must not grow while the view is in use.
  for (InputEvent& e : frame_) e.timeUs = timeUs_;
  out_.clear();
  filter_.advanceTo(timeUs_, out_);
  filter_.frame(frame_, out_);
  timeUs_ += frameUs;
  return out_.size();
}

// Plays one more frame to judge it, so each call moves the clock and the place in the recording
// on; an empty string means the output was as expected.
std::string TouchpadFrames::problem() {
  step();
  switch (scene_) {
    case TouchpadScene::outsideWindow:
    case TouchpadScene::wholeScroll:
      return std::equal(out_.begin(), out_.end(), frame_.begin(), frame_.end())
                 ? ""
                 : "a frame outside the window did not pass exactly";
    case TouchpadScene::hiddenInWindow:
      return out_.empty() ? "" : "a frame of hidden fingers reached the clone";
    case TouchpadScene::palmsInWindow:
      return std::equal(out_.begin(), out_.end(), frame_.begin(), frame_.end())
                 ? ""
                 : "a frame of palms did not pass as it came";
  }
  return "unknown scene";
}

}  // namespace touchmute::bench
