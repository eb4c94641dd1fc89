/*
 * Joins the lines of one socket exchange into a single answer, handed over when the exchange ends.
 */
#include "platform/linux/indicator/gio_daemon_link.h"

#include <memory>

#include "platform/linux/indicator/socket_lines.h"

namespace touchmute::indicator {

void GioDaemonLink::ask(const std::string& request, Done done) {
  // Both callbacks hold this string, so the second can pass on what the first gathered.
  auto text = std::make_shared<std::string>();
  exchangeLines(
      socketPath_, request,
      [text](std::string_view line) {
        if (!text->empty()) text->push_back('\n');
        text->append(line);
      },
      [text, done = std::move(done)](daemon::ControlReach reach, const std::string& error) {
        done(DaemonAnswer{reach, *text, error});
      });
}

}  // namespace touchmute::indicator
