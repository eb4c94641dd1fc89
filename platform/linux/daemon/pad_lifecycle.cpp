#include "platform/linux/daemon/pad_lifecycle.h"

#include <algorithm>
#include <cstdlib>

namespace touchmute::daemon {

namespace {

// udev's LIBINPUT_FUZZ_<code in hex> properties: libinput's rule moves the pad's fuzz there and
// zeroes it on the device, so the clone takes it from them.
void applyUdevFuzz(const DeviceInfo& pad, touchpad::DeviceDescription& clone) {
  constexpr std::string_view prefix = "LIBINPUT_FUZZ_";
  for (const auto& [key, value] : pad.properties) {
    if (!key.starts_with(prefix)) continue;
    char* end = nullptr;
    const unsigned long code = std::strtoul(key.c_str() + prefix.size(), &end, 16);
    const long fuzz = std::strtol(value.c_str(), nullptr, 10);
    if (*end != '\0' || code >= touchpad::abs::count || fuzz < 0) continue;
    if (clone.has(touchpad::ev::abs, static_cast<std::uint16_t>(code)))
      clone.axes[code].fuzz = static_cast<std::int32_t>(fuzz);
  }
}

std::string wholeSeconds(std::int64_t us) {
  return std::to_string((std::max<std::int64_t>(us, 0) + 999'999) / 1'000'000);
}

}  // namespace

std::string clonePhysFor(const DeviceInfo& pad) {
  const bool external = pad.property("ID_INPUT_TOUCHPAD_INTEGRATION", "external");
  return std::string(clonePhysMarker) + (external ? ":external/" : ":internal/") + pad.phys;
}

PadLifecycle::PadLifecycle(DeviceHost& host, EventLoop& loop, const Log& log, DeviceInfo pad,
                           std::function<void()> readable, std::function<void()> stageChanged)
    : host_(host),
      loop_(loop),
      log_(log),
      info_(std::move(pad)),
      readable_(std::move(readable)),
      stageChanged_(std::move(stageChanged)) {}

PadLifecycle::~PadLifecycle() {
  close();
}

void PadLifecycle::start(std::int64_t nowUs) {
  std::string error;
  if (!open(error)) {
    fail("cannot open it: " + error, nowUs);
    return;
  }
  if (!makeClone(error)) {
    fail("cannot make its copy: " + error, nowUs);
    return;
  }
  dueUs_ = nowUs + cloneReportTimeoutUs;
  enter(Stage::awaitingClone);
  log_.debug("the touchpad's copy is " + clone_->devnode() + "; waiting for udev to report it");
}

void PadLifecycle::enter(Stage stage) {
  stage_ = stage;
  if (stageChanged_) stageChanged_();
}

bool PadLifecycle::open(std::string& error) {
  device_ = host_.open(info_, error);
  if (!device_) return false;
  activity_ = PadActivity(device_->state());
  if (!loop_.watch(device_->fd(), readable_)) {
    error = "the loop cannot watch it";
    device_.reset();
    return false;
  }
  return true;
}

bool PadLifecycle::makeClone(std::string& error) {
  cloneDescription_ = touchpad::freshCloneDescription(device_->description());
  applyUdevFuzz(info_, cloneDescription_);
  clone_ = host_.createClone(cloneDescription_, clonePhysFor(info_), error);
  return clone_ != nullptr;
}

void PadLifecycle::close() {
  if (device_) {
    loop_.unwatch(device_->fd());
    if (stage_ == Stage::grabbed) device_->ungrab();
  }
  clone_.reset();
  device_.reset();
}

bool PadLifecycle::cloneReported(const DeviceInfo& device, std::int64_t nowUs) {
  if (!clone_ || !device.isClone() || device.devnode != clone_->devnode()) return false;
  if (stage_ == Stage::awaitingClone) {
    log_.debug("udev has reported the touchpad's copy " + device.devnode);
    dueUs_ = nowUs + cloneSettleUs;
    enter(Stage::settling);
  }
  return true;
}

bool PadLifecycle::grabIfQuiet(std::int64_t nowUs) {
  if (stage_ != Stage::awaitingQuiet) return false;
  // After a grab let go of, the events read are followed; if they leave the pad quiet, this is
  // the next quiet moment. A few tries, so that a pad that keeps sending cannot hold the loop.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!drain() || !activity_.quiet()) return false;
    std::string error;
    if (!device_->grab(error)) {
      // Another program holds the pad: keep the clone and try the grab again later.
      retryLater("cannot grab it: " + error, nowUs);
      return false;
    }
    if (grabStands()) {
      enter(Stage::grabbed);
      failure_.clear();
      nextRetryDelayUs_ = firstRetryUs;
      return true;
    }
  }
  return false;
}

// What the pad sent since the last read: libinput read it too, and it may begin or end something.
bool PadLifecycle::drain() {
  scratch_.clear();
  if (device_->read(scratch_) == ReadStatus::gone) return false;
  activity_.apply(scratch_);
  return true;
}

// Read again at once after the grab: what the pad sent between the drain and the grab is
// queued for the daemon, and libinput has read it as well; passed on to the clone, it would
// reach libinput twice. So anything read here means let go and follow it. The kernel's state
// answers for what the queue cannot show, a read lost to an overflow.
//
// What came in the microseconds between the grab and this read went to the daemon alone and
// is lost to libinput. It cannot be replayed: the kernel drops a written value equal to the one
// it holds, and takes no SYN_DROPPED from a writer, which would have made libinput read the
// state again. The hole is harmless: the pad was quiet at the drain, and frames come
// milliseconds apart, so it can hold only the first frame of a touch or a press. libinput then
// misses that touch or press whole: it takes no slot's values before the slot's tracking id,
// and no release of a button it never saw pressed. Only a driver that hands over late frames in
// a burst could put a lift there too; libinput then ends that contact at its slot's next touch.
bool PadLifecycle::grabStands() {
  scratch_.clear();
  const bool read = device_->read(scratch_) == ReadStatus::ok;
  stateAtGrab_ = device_->state();
  if (read && scratch_.empty() && PadActivity(stateAtGrab_).quiet()) return true;
  device_->ungrab();
  activity_.apply(scratch_);
  log_.debug("the touchpad was touched as it was grabbed; waiting again");
  return false;
}

void PadLifecycle::fail(const std::string& reason, std::int64_t nowUs) {
  close();
  retryLater(reason, nowUs);
}

// The reason and the moment are set before the stage, so that whoever hears of the new stage
// hears why.
void PadLifecycle::retryLater(const std::string& reason, std::int64_t nowUs) {
  failure_ = reason;
  dueUs_ = nowUs + nextRetryDelayUs_;
  nextRetryDelayUs_ = std::min(nextRetryDelayUs_ * 2, longestRetryUs);
  log_.warning("touchpad " + info_.shownName + " (" + info_.devnode + "): " + reason +
               "; trying again in " + wholeSeconds(dueUs_ - nowUs) + " s");
  enter(Stage::retrying);
}

std::optional<std::int64_t> PadLifecycle::deadline() const {
  switch (stage_) {
    case Stage::awaitingClone:
    case Stage::settling:
    case Stage::retrying:
      return dueUs_;
    case Stage::awaitingQuiet:
    case Stage::grabbed:
      break;
  }
  return std::nullopt;
}

void PadLifecycle::reachDeadline(std::int64_t nowUs) {
  if (nowUs < dueUs_) return;
  switch (stage_) {
    case Stage::awaitingClone:
      fail("udev has not reported its copy " + clone_->devnode(), nowUs);
      break;
    case Stage::settling:
      enter(Stage::awaitingQuiet);
      break;
    case Stage::retrying:
      // A refused grab kept the pad and its clone open: only the grab is tried again.
      if (device_ && clone_) {
        enter(Stage::awaitingQuiet);
      } else {
        start(nowUs);
      }
      break;
    case Stage::awaitingQuiet:
    case Stage::grabbed:
      break;
  }
}

std::string PadLifecycle::stageText(std::int64_t nowUs) const {
  switch (stage_) {
    case Stage::awaitingClone:
      return "waiting for udev to report its copy";
    case Stage::settling:
      return "its copy is new; grabbing it in a moment";
    case Stage::awaitingQuiet:
      return "waiting for nothing to touch it";
    case Stage::grabbed:
      return "filtered";
    case Stage::retrying:
      break;
  }
  return failure_ + "; trying again in " + wholeSeconds(dueUs_ - nowUs) + " s";
}

const char* PadLifecycle::stageWord(Stage stage) {
  switch (stage) {
    case Stage::awaitingClone:
      return "awaiting-clone";
    case Stage::settling:
      return "settling";
    case Stage::awaitingQuiet:
      return "waiting-quiet";
    case Stage::grabbed:
      return "grabbed";
    case Stage::retrying:
      break;
  }
  return "retrying";
}

}  // namespace touchmute::daemon
