// KWin's window list through a script of the backend's (kwin.h).
#include "wayland/kwin.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "bus/client.h"

namespace lnx::kwin {

namespace {

constexpr const char* kKWin = "org.kde.KWin";
constexpr const char* kScripting = "org.kde.kwin.Scripting";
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

bus::Message scriptingCall(const char* member) { return bus::Message::call(kKWin, "/Scripting", kScripting, member); }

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
    std::vector<bus::Message> asks;
    asks.push_back(bus::Message::call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName").str(name).u32(DBUS_NAME_FLAG_DO_NOT_QUEUE));
    asks.push_back(bus::Message::call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "GetNameOwner").str(kKWin));
    auto got = c->batch(asks, kCallTimeoutMs);
    if (got[0].outcome != bus::Outcome::ok || got[1].outcome != bus::Outcome::ok) return std::nullopt;
    bus::Reader owned(got[0].message);
    if (owned.u32() != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER || !owned.ok()) return std::nullopt;
    bus::Reader ownerRd(got[1].message);
    std::string kwin = ownerRd.str();
    if (!ownerRd.ok() || kwin.empty()) return std::nullopt;

    ScriptFile file;
    if (!writeScript(file, windowScript(name))) return std::nullopt;
    std::string plugin = "deskhand-windows-" + std::to_string(getpid());
    auto loaded = c->call(scriptingCall("loadScript").str(file.path).str(plugin), kCallTimeoutMs);
    if (loaded.outcome != bus::Outcome::ok) return std::nullopt;
    std::optional<std::string> text;
    if (c->call(scriptingCall("start"), kCallTimeoutMs).outcome == bus::Outcome::ok) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
      size_t seen = 0;
      while (!text) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // (kept() reads for all the time it is given: a few ms at a time.)
        const auto& kept = c->kept(static_cast<int>(std::clamp<int64_t>(left.count(), 0, kSliceMs)));
        for (; seen < kept.size() && !text; ++seen) {
          DBusMessage* m = kept[seen].get();
          const char* sender = dbus_message_get_sender(m);
          const char* member = dbus_message_get_member(m);
          // Only KWin's own call is believed.
          if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_METHOD_CALL || !sender || kwin != sender || !member ||
              std::string(member) != "Take")
            continue;
          bus::Reader rd(kept[seen]);
          std::string s = rd.str();
          if (rd.ok() && rd.atEnd() && s.size() <= kMaxReply) text = s;
          if (DBusMessage* r = dbus_message_new_method_return(m)) c->send(bus::Message(r));
        }
        if (left.count() <= 0) break;
      }
    }
    c->call(scriptingCall("unloadScript").str(plugin), kCallTimeoutMs);
    return text;
  }();
  return answer;
}

}  // namespace lnx::kwin
