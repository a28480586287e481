// KWin's window list through a script of the backend's (kwin.h).
#include "wayland/kwin.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "bus/client.h"
#include "bus/desktop_calls.h"

namespace lnx::kwin {

namespace {

constexpr const char* kKWin = "org.kde.KWin";
constexpr const char* kReplyIface = "io.github.deskhand.Windows";
constexpr int kCallTimeoutMs = 1000;
constexpr int kAnswerTimeoutMs = 2000;
constexpr size_t kMaxReply = 4 << 20;
constexpr int64_t kSliceMs = 2;

// The script file, removed however the run goes.
struct ScriptFile {
  std::string path;
  ~ScriptFile() {
    if (!path.empty()) unlink(path.c_str());
  }
};

bool writeScript(ScriptFile& f, const std::string& text) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || dir[0] != '/') return false;
  std::string tmpl = std::string(dir) + "/deskhand-kwin-XXXXXX.js";
  int fd = mkstemps(tmpl.data(), 3);
  if (fd < 0) return false;
  f.path = tmpl;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return done == text.size();
}

}  // namespace

std::string windowScript(const std::string& replyName) {
  // Bottom of the stacking order first; a window shows when it is not
  // minimized and is on the current virtual desktop. An X11 client has a
  // window id, a Wayland one none.
  return R"JS(var out = [];
var list = workspace.clientList().slice().sort(function (a, b) { return a.stackingOrder - b.stackingOrder; });
for (var i = 0; i < list.length && out.length < 512; ++i) {
  var c = list[i];
  var f = c.frameGeometry, b = c.bufferGeometry;
  if (!f || !b || !(c.pid > 0)) continue;
  // (KWin tells windows of one title apart as "Title <2>": the window's own title is without.)
  var title = String(c.caption || "").replace(/ <[0-9]+>$/, "").substring(0, 1024);
  out.push({pid: c.pid, title: title, focused: c === workspace.activeClient,
            showing: !c.minimized && (c.onAllDesktops || c.desktop === workspace.currentDesktop),
            x11: typeof c.windowId === "number" && c.windowId > 0,
            frame: {x: f.x, y: f.y, width: f.width, height: f.height},
            buffer: {x: b.x, y: b.y, width: b.width, height: b.height}});
}
callDBus(")JS" + replyName + R"JS(", "/", "io.github.deskhand.Windows", "Take", JSON.stringify({windows: out}));
)JS";
}

std::optional<std::string> windowList() {
  static const std::optional<std::string> answer = []() -> std::optional<std::string> {
    // A connection of its own: the calls KWin makes to it are kept apart
    // from whatever else the run reads.
    const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!addr || !*addr) return std::nullopt;
    auto c = bus::Connection::open(addr);
    if (!c) return std::nullopt;
    c->keepSignals(kReplyIface);
    std::string name = "io.github.deskhand.Windows.p" + std::to_string(getpid());
    auto got = c->batch({desktop::requestNameCall(name), desktop::nameOwnerCall(kKWin)}, kCallTimeoutMs);
    auto kwin = desktop::nameOwnerReply(got[1]);
    if (!desktop::requestNameReply(got[0]) || !kwin) return std::nullopt;

    ScriptFile file;
    if (!writeScript(file, windowScript(name))) return std::nullopt;
    std::string plugin = "deskhand-windows-" + std::to_string(getpid());
    auto loaded = c->call(desktop::kwinScriptingCall("loadScript").str(file.path).str(plugin), kCallTimeoutMs);
    if (loaded.outcome != bus::Outcome::ok) return std::nullopt;
    std::optional<std::string> text;
    if (c->call(desktop::kwinScriptingCall("start"), kCallTimeoutMs).outcome == bus::Outcome::ok) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
      size_t seen = 0;
      while (!text) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // (kept() reads for all the time it is given: a few ms at a time.)
        const auto& kept = c->kept(static_cast<int>(std::clamp<int64_t>(left.count(), 0, kSliceMs)));
        for (; seen < kept.size() && !text; ++seen) {
          auto call = desktop::incomingCall(kept[seen]);
          // Only KWin's own call is believed.
          if (!call || call->sender != *kwin || call->member != "Take") continue;
          if (call->text && call->text->size() <= kMaxReply) text = call->text;
          if (bus::Message r = desktop::emptyReturn(kept[seen])) c->send(r);
        }
        if (left.count() <= 0) break;
      }
    }
    c->call(desktop::kwinScriptingCall("unloadScript").str(plugin), kCallTimeoutMs);
    return text;
  }();
  return answer;
}

}  // namespace lnx::kwin
