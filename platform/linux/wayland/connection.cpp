// The session's Wayland connection and its bounded round trip (wayland/connection.h).
#include "wayland/connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>

#include "session.h"

namespace lnx::wl {

namespace {

void onSync(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener kSyncListener = {onSync};

}  // namespace

int64_t monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

wl_display* connectSession() {
  const session::Session& s = session::current();
  if (!s.wayland()) return nullptr;
  int fd = session::connectChecked(s.waylandSocket);
  if (fd < 0) return nullptr;
  wl_display* d = wl_display_connect_to_fd(fd);  // takes the socket
  if (!d) close(fd);
  return d;
}

bool roundTrip(wl_display* d, int64_t deadline) {
  bool done = false;
  wl_callback* cb = wl_display_sync(d);
  if (!cb) return false;
  wl_callback_add_listener(cb, &kSyncListener, &done);
  bool ok = true;
  while (!done && ok) {
    while (wl_display_prepare_read(d) != 0)
      if (wl_display_dispatch_pending(d) < 0) {
        ok = false;
        break;
      }
    if (!ok || done) {
      if (ok) wl_display_cancel_read(d);
      break;
    }
    if (wl_display_flush(d) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(d);
      ok = false;
      break;
    }
    int64_t left = deadline - monotonicMs();
    pollfd p{wl_display_get_fd(d), POLLIN, 0};
    int n = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
    if (n <= 0) {
      wl_display_cancel_read(d);
      if (n < 0 && errno == EINTR) continue;
      ok = false;
      break;
    }
    if (wl_display_read_events(d) < 0 || wl_display_dispatch_pending(d) < 0) ok = false;
  }
  wl_callback_destroy(cb);
  return ok && done && wl_display_get_error(d) == 0;
}

int keymapFd(const std::string& keymap) {
  int fd = memfd_create("deskhand-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  size_t size = keymap.size() + 1;  // with its NUL, as the format wants
  const char* p = keymap.c_str();
  size_t left = size;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}


}  // namespace lnx::wl
