// One libwayland connection for the outputs: the registry's wl_output and
// zxdg_output_manager_v1 globals, bound, and their events read in bounded
// round trips (wayland/connection.h).
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "wayland/connection.h"
#include "wayland/outputs.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace lnx::wl {

namespace {

constexpr int kTimeoutMs = 1000;

struct Bound {
  Output out;
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  int64_t lx = 0, ly = 0, lw = 0, lh = 0;
  bool logicalPlace = false, logicalSize = false;
};

struct State {
  std::vector<std::unique_ptr<Bound>> outputs;
  zxdg_output_manager_v1* manager = nullptr;
};

// ---- wl_output

void onGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                int32_t transform) {
  auto* b = static_cast<Bound*>(data);
  b->out.x = x;
  b->out.y = y;
  b->out.transform = transform;
}
void onMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto* b = static_cast<Bound*>(data);
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  b->out.pixelWidth = width;
  b->out.pixelHeight = height;
}
void onDone(void*, wl_output*) {}
void onScale(void* data, wl_output*, int32_t factor) { static_cast<Bound*>(data)->out.scale = factor; }
void onName(void* data, wl_output*, const char* name) {
  if (name) static_cast<Bound*>(data)->out.name = name;
}
void onDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {onGeometry, onMode, onDone, onScale, onName, onDescription};

// ---- xdg-output

void onLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  auto* b = static_cast<Bound*>(data);
  b->lx = x;
  b->ly = y;
  b->logicalPlace = true;
}
void onLogicalSize(void* data, zxdg_output_v1*, int32_t w, int32_t h) {
  auto* b = static_cast<Bound*>(data);
  b->lw = w;
  b->lh = h;
  b->logicalSize = true;
}
void onXdgDone(void*, zxdg_output_v1*) {}
void onXdgName(void* data, zxdg_output_v1*, const char* name) {
  auto* b = static_cast<Bound*>(data);
  if (name && b->out.name.empty()) b->out.name = name;
}
void onXdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgListener = {onLogicalPosition, onLogicalSize, onXdgDone, onXdgName,
                                              onXdgDescription};

// ---- the registry

void onGlobal(void* data, wl_registry* registry, uint32_t id, const char* iface, uint32_t version) {
  auto* st = static_cast<State*>(data);
  if (!iface) return;
  if (std::strcmp(iface, wl_output_interface.name) == 0 && st->outputs.size() < 64) {
    auto b = std::make_unique<Bound>();
    uint32_t v = std::min<uint32_t>(version, 4);
    b->output = static_cast<wl_output*>(wl_registry_bind(registry, id, &wl_output_interface, v));
    if (!b->output) return;
    wl_output_add_listener(b->output, &kOutputListener, b.get());
    st->outputs.push_back(std::move(b));
  } else if (std::strcmp(iface, zxdg_output_manager_v1_interface.name) == 0 && !st->manager) {
    uint32_t v = std::min<uint32_t>(version, 3);
    st->manager =
        static_cast<zxdg_output_manager_v1*>(wl_registry_bind(registry, id, &zxdg_output_manager_v1_interface, v));
  }
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

std::vector<Output> readOutputs() {
  std::vector<Output> out;
  wl_display* d = connectSession();
  if (!d) return out;
  State st;
  wl_registry* registry = wl_display_get_registry(d);
  int64_t deadline = monotonicMs() + kTimeoutMs;
  bool ok = registry && wl_registry_add_listener(registry, &kRegistryListener, &st) == 0 && roundTrip(d, deadline);
  if (ok && st.manager)
    for (auto& b : st.outputs) {
      b->xdg = zxdg_output_manager_v1_get_xdg_output(st.manager, b->output);
      if (b->xdg) zxdg_output_v1_add_listener(b->xdg, &kXdgListener, b.get());
    }
  // The outputs' own events (and xdg-output's) come in the next round trip.
  ok = ok && roundTrip(d, deadline);
  if (ok)
    for (auto& b : st.outputs) {
      if (b->logicalPlace && b->logicalSize) b->out.logical = rows::Rect{b->lx, b->ly, b->lw, b->lh};
      out.push_back(b->out);
    }
  for (auto& b : st.outputs) {
    if (b->xdg) zxdg_output_v1_destroy(b->xdg);
    if (b->output) wl_output_destroy(b->output);
  }
  if (st.manager) zxdg_output_manager_v1_destroy(st.manager);
  if (registry) wl_registry_destroy(registry);
  wl_display_disconnect(d);
  return out;
}

}  // namespace

const std::vector<Output>& outputs() {
  static const std::vector<Output> o = readOutputs();
  return o;
}

}  // namespace lnx::wl
