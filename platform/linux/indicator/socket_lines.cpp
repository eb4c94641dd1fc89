#include "platform/linux/indicator/socket_lines.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

namespace touchmute::indicator {

using daemon::ControlReach;

namespace {

// A missing socket file, one that nobody listens on and a path through something that is not a
// directory all count as the daemon not running. Denied access is kept apart, and other errors are
// plain failures.
ControlReach reachOf(const GError* error) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_DIRECTORY))
    return ControlReach::notRunning;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED)) return ControlReach::denied;
  return ControlReach::failed;
}

class Exchange final : public ExchangeHandle {
 public:
  Exchange(std::string path, std::string request, LineHandler line, EndHandler end)
      : path_(std::move(path)),
        request_(std::move(request) + "\n"),
        line_(std::move(line)),
        end_(std::move(end)) {}

  ~Exchange() override {
    if (idle_ != 0) g_source_remove(idle_);
    if (source_ != nullptr) {
      g_source_destroy(source_);
      g_source_unref(source_);
    }
    if (socket_ != nullptr) g_object_unref(socket_);
  }

  // The exchange owns itself until it finishes or is cancelled.
  void start(std::shared_ptr<Exchange> self) {
    self_ = std::move(self);
    GError* error = nullptr;
    socket_ =
        g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, &error);
    if (socket_ == nullptr) return failLater(error);
    g_socket_set_blocking(socket_, FALSE);
    GSocketAddress* address = g_unix_socket_address_new(path_.c_str());
    const gboolean connected = g_socket_connect(socket_, address, nullptr, &error);
    g_object_unref(address);
    if (connected) {
      sendRequest();
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PENDING)) {
      g_clear_error(&error);
      waitFor(G_IO_OUT, &Exchange::onConnectable);
    } else {
      failLater(error);
    }
  }

 private:
  using Step = gboolean (*)(GSocket*, GIOCondition, gpointer);

  // Replaces the current source, so at most one is held. onConnectable() gets here through
  // sendRequest() while its own source is still running; destroying that one is harmless, as the
  // callback then returns G_SOURCE_REMOVE anyway.
  void waitFor(int condition, Step step) {
    if (source_ != nullptr) {
      g_source_destroy(source_);
      g_source_unref(source_);
    }
    source_ = g_socket_create_source(socket_, static_cast<GIOCondition>(condition), nullptr);
    // GSocket sources call a GSocketSourceFunc through GSourceFunc's slot, as GIO documents.
    g_source_set_callback(
        source_, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(step)), this, nullptr);
    g_source_attach(source_, nullptr);
  }

  static gboolean onConnectable(GSocket* socket, GIOCondition, gpointer data) {
    auto* self = static_cast<Exchange*>(data);
    GError* error = nullptr;
    if (!g_socket_check_connect_result(socket, &error)) {
      // finish() frees the exchange, so only locals may be touched after it. The error is freed
      // last because its message is the text passed in.
      self->finish(reachOf(error), error->message);
      g_error_free(error);
      return G_SOURCE_REMOVE;
    }
    self->sendRequest();
    return G_SOURCE_REMOVE;
  }

  // The request is one short line: a fresh local socket's buffer takes it whole.
  void sendRequest() {
    GError* error = nullptr;
    const gssize sent = g_socket_send(socket_, request_.data(), request_.size(), nullptr, &error);
    // A failed send gives -1, hence the signed comparison. A short send sets no error, so one is
    // made for failLater(), which reads and frees it.
    if (sent != static_cast<gssize>(request_.size())) {
      if (error == nullptr) {
        g_set_error_literal(&error, G_IO_ERROR, G_IO_ERROR_FAILED, "request cut short");
      }
      return failLater(error);
    }
    waitFor(G_IO_IN | G_IO_HUP | G_IO_ERR, &Exchange::onReadable);
  }

  static gboolean onReadable(GSocket* socket, GIOCondition, gpointer data) {
    auto* self = static_cast<Exchange*>(data);
    // A handler may cancel the exchange: keep it alive until this call is done.
    const std::shared_ptr<Exchange> keep = self->self_;
    char buffer[4096];
    for (;;) {
      GError* error = nullptr;
      const gssize got = g_socket_receive(socket, buffer, sizeof buffer, nullptr, &error);
      if (got < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
        g_error_free(error);
        return G_SOURCE_CONTINUE;
      }
      if (got < 0) {
        self->finish(ControlReach::failed, error->message);
        g_error_free(error);
        return G_SOURCE_REMOVE;
      }
      if (got == 0) {
        if (!self->pending_.empty()) self->line_(self->pending_);
        if (!self->self_) return G_SOURCE_REMOVE;
        self->finish(ControlReach::ok, "");
        return G_SOURCE_REMOVE;
      }
      self->pending_.append(buffer, static_cast<std::size_t>(got));
      for (auto end = self->pending_.find('\n'); end != std::string::npos && self->self_;
           end = self->pending_.find('\n')) {
        const std::string line = self->pending_.substr(0, end);
        self->pending_.erase(0, end + 1);
        self->line_(line);
      }
      if (!self->self_) return G_SOURCE_REMOVE;
      if (self->pending_.size() > maxLineBytes) {
        self->finish(ControlReach::failed, "a line longer than 64 KiB");
        return G_SOURCE_REMOVE;
      }
    }
  }

  void failLater(GError* error) {
    failReach_ = reachOf(error);
    failText_ = path_ + ": " + error->message;
    g_error_free(error);
    idle_ = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Exchange*>(data);
          self->idle_ = 0;
          self->finish(self->failReach_, self->failText_);
          return G_SOURCE_REMOVE;
        },
        this);
  }

 public:
  void cancel() override {
    if (!self_) return;
    end_ = nullptr;
    line_ = [](std::string_view) {};
    release();
  }

 private:
  // Drops the exchange's hold on itself; the socket closes when the last holder lets go.
  void release() {
    if (source_ != nullptr) {
      g_source_destroy(source_);
      g_source_unref(source_);
      source_ = nullptr;
    }
    if (socket_ != nullptr) g_socket_close(socket_, nullptr);
    const std::shared_ptr<Exchange> last = std::move(self_);
  }

  // Runs the end handler and frees the exchange; the caller returns at once afterwards.
  void finish(ControlReach reach, const std::string& error) {
    const EndHandler end = std::move(end_);
    const std::string text = error;
    // The source that called us is removed by its G_SOURCE_REMOVE; forget it first.
    if (source_ != nullptr) {
      g_source_unref(source_);
      source_ = nullptr;
    }
    release();
    if (end) end(reach, text);
  }

  std::string path_;
  std::string request_;
  LineHandler line_;
  EndHandler end_;
  GSocket* socket_ = nullptr;
  GSource* source_ = nullptr;
  std::string pending_;
  ControlReach failReach_ = ControlReach::failed;
  std::string failText_;
  guint idle_ = 0;
  std::shared_ptr<Exchange> self_;
};

}  // namespace

std::weak_ptr<ExchangeHandle> exchangeLines(const std::string& socketPath,
                                            const std::string& request, LineHandler line,
                                            EndHandler end) {
  auto exchange = std::make_shared<Exchange>(socketPath, request, std::move(line), std::move(end));
  std::weak_ptr<ExchangeHandle> handle = exchange;
  exchange->start(exchange);
  return handle;
}

}  // namespace touchmute::indicator
