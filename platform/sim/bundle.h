// The application bundle the simulated program runs from; its path is chosen at start.
#pragma once

#include <string>

#include "app/app_services.h"

namespace touchmute::sim {

class SimBundle final : public Bundle {
 public:
  static constexpr const char* defaultPath = "/Applications/TouchMute.app";

  explicit SimBundle(std::string path) : path_(std::move(path)) {}
  SimBundle(const SimBundle&) = delete;
  SimBundle& operator=(const SimBundle&) = delete;

  std::string bundlePath() override { return path_; }

 private:
  std::string path_;
};

}  // namespace touchmute::sim
