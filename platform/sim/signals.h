// Signals on the simulated desktop. A signal source blocks its signal for the process and reads
// it from a signalfd watched by the run loop, so a real signal (sent with kill, or raised) never
// runs anything in signal context; a burst runs the handler once, as a main-queue block.
#pragma once

#include <functional>
#include <memory>

#include "app/app_services.h"
#include "platform/posix/file_descriptor.h"
#include "platform/sim/run_loop.h"

namespace touchmute::sim {

// Lets a source outlive the run loop: the program keeps its source in a process-wide global,
// which ends after the desktop.
struct RunLoopLink {
  SimRunLoop* loop = nullptr;
};

class SimSignalSource final : public SignalSource {
 public:
  SimSignalSource(int signal, std::shared_ptr<RunLoopLink> link);
  ~SimSignalSource() override;
  SimSignalSource(const SimSignalSource&) = delete;
  SimSignalSource& operator=(const SimSignalSource&) = delete;

  void setEventHandler(std::function<void()> handler) override;
  // Starts delivery; signals received since the source was made are delivered now.
  void resume() override;

 private:
  struct Shared {
    std::function<void()> handler;
    bool queued = false;
  };

  void onReadable();
  void drain();

  int signal_;
  std::shared_ptr<RunLoopLink> link_;
  std::shared_ptr<Shared> shared_;
  posix::FileDescriptor fd_;  // signalfd
  SourceId source_ = 0;
};

class SimSignals final : public SignalServices {
 public:
  explicit SimSignals(SimRunLoop& loop);
  ~SimSignals() override;
  SimSignals(const SimSignals&) = delete;
  SimSignals& operator=(const SimSignals&) = delete;

  int usr1() override;
  void ignore(int signal) override;
  std::unique_ptr<SignalSource> makeSource(int signal) override;

 private:
  std::shared_ptr<RunLoopLink> link_;
};

}  // namespace touchmute::sim
