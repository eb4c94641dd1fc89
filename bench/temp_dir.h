// A fresh directory under /tmp for one benchmark world's settings, so a run never reads or
// writes the user's own, removed when the world goes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace touchmute::bench {

class TempDir final {
 public:
  TempDir() {
    char pattern[] = "/tmp/touchmute-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    path_ = made != nullptr ? made : "";
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace touchmute::bench
