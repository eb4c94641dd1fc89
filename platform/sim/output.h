// What the simulated user sees: every line the desktop prints goes to one sink, which either
// keeps the lines (tests read them) or hands each one on as it comes (the console prints it).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace touchmute::sim {

class SimOutput final {
 public:
  SimOutput() = default;
  SimOutput(const SimOutput&) = delete;
  SimOutput& operator=(const SimOutput&) = delete;

  void line(std::string_view text);

  // With a receiver, lines go to it and are not kept; without one they are kept.
  void setReceiver(std::function<void(std::string_view)> receiver) {
    receiver_ = std::move(receiver);
  }

  const std::vector<std::string>& lines() const { return lines_; }
  // The lines kept so far, leaving none.
  std::vector<std::string> takeLines();

 private:
  std::function<void(std::string_view)> receiver_;
  std::vector<std::string> lines_;
};

}  // namespace touchmute::sim
