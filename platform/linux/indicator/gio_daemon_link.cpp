/*
 * Runs the indicator's requests and holds as line exchanges on the daemon's socket, and hands the
 * end of each one on as a single DaemonAnswer. A buffer shared by an exchange's two callbacks
 * carries the daemon's lines to the closing one. The link and its holds keep weak references, so
 * their destructors cancel just those exchanges that still exist.
 */
#include "platform/linux/indicator/gio_daemon_link.h"

#include <memory>

#include "platform/linux/indicator/socket_lines.h"

namespace touchmute::indicator {

namespace {

class SocketHold final : public DaemonHold {
 public:
  explicit SocketHold(std::weak_ptr<ExchangeHandle> exchange) : exchange_(std::move(exchange)) {}
  ~SocketHold() override {
    if (const auto exchange = exchange_.lock()) exchange->cancel();
  }
  SocketHold(const SocketHold&) = delete;
  SocketHold& operator=(const SocketHold&) = delete;

 private:
  std::weak_ptr<ExchangeHandle> exchange_;
};

}  // namespace

GioDaemonLink::~GioDaemonLink() {
  for (const std::weak_ptr<ExchangeHandle>& each : asking_)
    if (const auto exchange = each.lock()) exchange->cancel();
}

void GioDaemonLink::ask(const std::string& request, Done done) {
  // Drops exchanges that are over, so the list does not grow with each request.
  std::erase_if(asking_, [](const std::weak_ptr<ExchangeHandle>& each) { return each.expired(); });
  auto text = std::make_shared<std::string>();
  asking_.push_back(exchangeLines(
      socketPath_, request,
      [text](std::string_view line) {
        // Newlines go between lines: "a" then "b" is collected as "a\nb".
        if (!text->empty()) text->push_back('\n');
        text->append(line);
      },
      [text, done = std::move(done)](daemon::ControlReach reach, const std::string& error) {
        done(DaemonAnswer{reach, *text, error});
      }));
}

std::unique_ptr<DaemonHold> GioDaemonLink::hold(const std::string& name, Done ended) {
  // Each line replaces the one before, so `ended` gets the daemon's last line, or an empty text if
  // none came.
  auto text = std::make_shared<std::string>();
  // The hold's connection stays open until the hold is destroyed: its end, whatever the
  // daemon said first, means the hold is gone.
  return std::make_unique<SocketHold>(exchangeLines(
      socketPath_, "hold " + name, [text](std::string_view line) { text->assign(line); },
      [text, ended = std::move(ended)](daemon::ControlReach reach, const std::string& error) {
        ended(DaemonAnswer{reach, *text, error});
      }));
}

}  // namespace touchmute::indicator
