// One GET_TREE round trip to sway over $SWAYSOCK, bounded in time and size,
// to a peer checked to run as this user.
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "session.h"
#include "wayland/sway_ipc.h"

namespace lnx::sway {

namespace {

constexpr int kTimeoutMs = 1000;                     // sway answers in well under a millisecond
constexpr uint32_t kMaxReply = 64u * 1024u * 1024u;  // a tree of thousands of windows is a few MB
constexpr uint32_t kGetTree = 4;
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr size_t kHeader = sizeof(kMagic) + 8;

int64_t nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits for the socket until the deadline; false when it passed.
bool ready(int fd, short events, int64_t deadline) {
  for (;;) {
    int64_t left = deadline - nowMs();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

bool sendAll(int fd, const char* data, size_t size, int64_t deadline) {
  while (size > 0) {
    if (!ready(fd, POLLOUT, deadline)) return false;
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool readAll(int fd, char* data, size_t size, int64_t deadline) {
  while (size > 0) {
    if (!ready(fd, POLLIN, deadline)) return false;
    ssize_t n = recv(fd, data, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::string> ask(const std::string& path, uint32_t type) {
  int fd = session::connectChecked(path);
  if (fd < 0) return std::nullopt;
  int64_t deadline = nowMs() + kTimeoutMs;
  char header[kHeader];
  std::memcpy(header, kMagic, sizeof(kMagic));
  uint32_t zero = 0;
  std::memcpy(header + sizeof(kMagic), &zero, 4);  // no payload; native byte order, as sway reads it
  std::memcpy(header + sizeof(kMagic) + 4, &type, 4);
  std::optional<std::string> out;
  char back[kHeader];
  if (sendAll(fd, header, sizeof(header), deadline) && readAll(fd, back, sizeof(back), deadline) &&
      std::memcmp(back, kMagic, sizeof(kMagic)) == 0) {
    uint32_t size = 0, replyType = 0;
    std::memcpy(&size, back + sizeof(kMagic), 4);
    std::memcpy(&replyType, back + sizeof(kMagic) + 4, 4);
    if (replyType == type && size <= kMaxReply) {
      std::string body(size, '\0');
      if (readAll(fd, body.data(), body.size(), deadline)) out = std::move(body);
    }
  }
  close(fd);
  return out;
}

}  // namespace

const std::optional<Tree>& tree() {
  static const std::optional<Tree> t = []() -> std::optional<Tree> {
    const session::Session& s = session::current();
    if (s.compositor != session::Compositor::sway) return std::nullopt;
    auto reply = ask(s.swaySock, kGetTree);
    if (!reply) return std::nullopt;
    return parseTree(*reply);
  }();
  return t;
}

}  // namespace lnx::sway
