// sway's GET_TREE reply read into windows (platform/linux/wayland/sway_ipc.h): the
// stacking order, the content rectangles extents count from, the focus, and
// what a reply of another shape gives. The trees are cut-down replies of
// sway 1.7 (only the fields read, plus some it sends that are not).
#include "wayland/sway_ipc.h"

#include <gtest/gtest.h>

#include <string>

using lnx::sway::parseTree;
using lnx::sway::Tree;

namespace {

std::string rect(int x, int y, int w, int h) {
  return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"width\":" + std::to_string(w) +
         ",\"height\":" + std::to_string(h) + "}";
}

std::string window(int pid, const std::string& name, const std::string& shell, bool focused, bool visible,
                   const std::string& outer, const std::string& inner, int fullscreen = 0) {
  std::string id = shell == "xwayland" ? "\"app_id\":null,\"window_properties\":{\"class\":\"XClass\"}"
                                       : "\"app_id\":\"org.example." + name + "\"";
  return "{\"type\":\"con\",\"name\":\"" + name + "\",\"pid\":" + std::to_string(pid) + ",\"shell\":\"" + shell +
         "\",\"focused\":" + (focused ? "true" : "false") + ",\"visible\":" + (visible ? "true" : "false") +
         ",\"rect\":" + outer + ",\"window_rect\":" + inner + ",\"deco_rect\":" + rect(0, 0, 0, 0) +
         ",\"fullscreen_mode\":" + std::to_string(fullscreen) + "," + id + ",\"nodes\":[],\"floating_nodes\":[]}";
}

// Two outputs side by side; on the first a tiled pair (one an XWayland
// client), a tabbed container with a hidden tab and two floating windows,
// the last focused; the second output's workspace is empty. The
// scratchpad holds a hidden window.
std::string desktop() {
  std::string scratch = "{\"type\":\"output\",\"name\":\"__i3\",\"rect\":" + rect(0, 0, 1920, 1080) +
                        ",\"nodes\":[{\"type\":\"workspace\",\"name\":\"__i3_scratch\",\"nodes\":[],"
                        "\"floating_nodes\":[" +
                        window(90, "Stash", "xdg_shell", false, false, rect(0, 0, 500, 400), rect(0, 0, 500, 400)) +
                        "]}]}";
  std::string tabs = "{\"type\":\"con\",\"layout\":\"tabbed\",\"pid\":null,\"rect\":" + rect(0, 400, 960, 680) +
                     ",\"nodes\":[" +
                     window(30, "Back", "xdg_shell", false, false, rect(0, 427, 960, 653), rect(2, 0, 956, 651)) +
                     "," +
                     window(31, "Front", "xdg_shell", false, true, rect(0, 427, 960, 653), rect(2, 0, 956, 651)) +
                     "]}";
  std::string one =
      "{\"type\":\"output\",\"name\":\"HEADLESS-1\",\"rect\":" + rect(0, 0, 1920, 1080) +
      ",\"nodes\":[{\"type\":\"workspace\",\"name\":\"1\",\"rect\":" + rect(0, 0, 1920, 1080) + ",\"nodes\":[" +
      window(10, "Editor", "xdg_shell", false, true, rect(0, 27, 960, 373), rect(2, 0, 956, 371)) + "," +
      window(20, "XTerm", "xwayland", false, true, rect(960, 27, 960, 1053), rect(2, 0, 956, 1051)) + "," + tabs +
      "],\"floating_nodes\":[" +
      window(40, "Float", "xdg_shell", false, true, rect(100, 100, 400, 300), rect(0, 27, 400, 273)) + "," +
      window(41, "Dialog", "xdg_shell", true, true, rect(200, 150, 300, 200), rect(0, 0, 300, 200)) + "]}]}";
  std::string two = "{\"type\":\"output\",\"name\":\"HEADLESS-2\",\"rect\":" + rect(1920, 0, 1280, 800) +
                    ",\"nodes\":[{\"type\":\"workspace\",\"name\":\"2\",\"focused\":false,\"nodes\":[],"
                    "\"floating_nodes\":[]}]}";
  return "{\"id\":1,\"type\":\"root\",\"name\":\"root\",\"rect\":" + rect(0, 0, 3200, 1080) + ",\"nodes\":[" +
         scratch + "," + one + "," + two + "]}";
}

TEST(LinuxSwayTree, StackingContentRectanglesAndFocus) {
  auto t = parseTree(desktop());
  ASSERT_TRUE(t);
  // Tiled first in tree order (the hidden tab left out), then the floating
  // ones in their order; the scratchpad's window is not on the screen.
  std::vector<pid_t> order;
  for (const auto& w : t->stacked) order.push_back(w.pid);
  EXPECT_EQ(order, (std::vector<pid_t>{10, 20, 31, 40, 41}));
  // The content is rect + window_rect: past sway's border and title bar.
  const auto& editor = t->stacked[0];
  EXPECT_EQ(editor.content.x, 2);
  EXPECT_EQ(editor.content.y, 27);
  EXPECT_EQ(editor.content.w, 956);
  EXPECT_EQ(editor.content.h, 371);
  const auto& floating = t->stacked[3];
  EXPECT_EQ(floating.content.x, 100);
  EXPECT_EQ(floating.content.y, 127);
  EXPECT_EQ(t->stacked[1].xwayland, true);
  EXPECT_EQ(t->stacked[1].appId, "XClass");
  EXPECT_EQ(t->stacked[0].appId, "org.example.Editor");
  ASSERT_TRUE(t->focused);
  EXPECT_EQ(t->stacked[*t->focused].pid, 41);
  ASSERT_TRUE(t->focusedOutput);
  EXPECT_EQ(t->focusedOutput->x, 0);
  EXPECT_EQ(t->focusedOutput->w, 1920);
  // Every process with a window counts as running, hidden ones too.
  std::vector<pid_t> all;
  for (const auto& [pid, x11] : t->processes) all.push_back(pid);
  EXPECT_EQ(all, (std::vector<pid_t>{10, 20, 30, 31, 40, 41}));
}

TEST(LinuxSwayTree, WindowAtAPointIsTheTopmost) {
  auto t = parseTree(desktop());
  ASSERT_TRUE(t);
  struct Case {
    int x, y;
    std::optional<pid_t> pid;
  };
  const Case cases[] = {
      {250, 200, 41},         // the focused dialog over the floating window over the editor
      {110, 130, 40},         // the floating window's content, beside the dialog
      {110, 110, std::nullopt},  // its title bar (sway's), over the editor: no client's
      {50, 200, 10},
      {1, 200, std::nullopt},  // the editor's border
      {1000, 500, 20},        // the XWayland client
      {500, 700, 31},         // the tab in front, never the hidden one
      {2000, 100, std::nullopt},  // the empty second output
  };
  for (const Case& c : cases) {
    auto k = lnx::sway::windowAt(*t, c.x, c.y);
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    if (!c.pid) {
      EXPECT_FALSE(k);
    } else {
      ASSERT_TRUE(k);
      EXPECT_EQ(t->stacked[*k].pid, *c.pid);
    }
  }
}

TEST(LinuxSwayTree, WindowOfAProcessByTitleThenFocus) {
  std::string tree =
      "{\"type\":\"root\",\"nodes\":[{\"type\":\"output\",\"name\":\"O\",\"rect\":" + rect(0, 0, 800, 600) +
      ",\"nodes\":[" + window(7, "Main", "xdg_shell", false, true, rect(0, 0, 400, 600), rect(0, 0, 400, 600)) + "," +
      window(7, "Prefs", "xdg_shell", true, true, rect(400, 0, 400, 600), rect(0, 0, 400, 600)) + "]}]}";
  auto t = parseTree(tree);
  ASSERT_TRUE(t);
  ASSERT_TRUE(lnx::sway::windowOf(*t, 7, "Main"));
  EXPECT_EQ(lnx::sway::windowOf(*t, 7, "Main")->content.x, 0);
  EXPECT_EQ(lnx::sway::windowOf(*t, 7, "Other")->content.x, 400);  // no such title: the focused one
  EXPECT_EQ(lnx::sway::windowOf(*t, 8, "Main"), nullptr);
}

TEST(LinuxSwayTree, WindowsOfAProcessFrontFirst) {
  // A dialog floating above its application's tiled window, focused; then
  // the same with the focus back on the main window; another process's
  // window between them.
  auto tree = [](bool dialogFocused) {
    return "{\"type\":\"root\",\"nodes\":[{\"type\":\"output\",\"name\":\"O\",\"rect\":" +
           rect(0, 0, 800, 600) + ",\"nodes\":[{\"type\":\"workspace\",\"name\":\"1\",\"nodes\":[" +
           window(7, "Main", "xdg_shell", !dialogFocused, true, rect(0, 0, 400, 600), rect(0, 0, 400, 600)) + "," +
           window(8, "Other", "xdg_shell", false, true, rect(400, 0, 400, 600), rect(0, 0, 400, 600)) +
           "],\"floating_nodes\":[" +
           window(7, "About", "xdg_shell", dialogFocused, true, rect(100, 100, 200, 100), rect(0, 0, 200, 100)) +
           "]}]}]}";
  };
  auto t = parseTree(tree(true));
  ASSERT_TRUE(t);
  EXPECT_EQ(lnx::sway::titlesFrontFirst(*t, 7), (std::vector<std::string>{"About", "Main"}));
  t = parseTree(tree(false));
  ASSERT_TRUE(t);
  EXPECT_EQ(lnx::sway::titlesFrontFirst(*t, 7), (std::vector<std::string>{"Main", "About"}));
  EXPECT_EQ(lnx::sway::titlesFrontFirst(*t, 8), (std::vector<std::string>{"Other"}));
  EXPECT_TRUE(lnx::sway::titlesFrontFirst(*t, 9).empty());
}

TEST(LinuxSwayTree, RepliesOfAnotherShape) {
  EXPECT_FALSE(parseTree(""));
  EXPECT_FALSE(parseTree("{\"type\":\"root\""));  // cut short
  EXPECT_FALSE(parseTree("[1,2]"));
  EXPECT_FALSE(parseTree("{\"type\":\"workspace\",\"nodes\":[]}"));
  // Fields of the wrong type make a node count for nothing, not a crash.
  auto t = parseTree("{\"type\":\"root\",\"nodes\":[{\"type\":\"con\",\"pid\":\"12\",\"visible\":true},"
                     "{\"type\":\"con\",\"pid\":13,\"visible\":true,\"rect\":{\"x\":\"0\"},\"window_rect\":[]},"
                     "{\"type\":\"con\",\"pid\":-4,\"visible\":true},{\"type\":\"con\",\"pid\":1e3},"
                     "{\"type\":\"con\",\"pid\":14,\"nodes\":{\"a\":1},\"focused\":\"yes\"}, 5]}");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->stacked.empty());  // no window with a usable rectangle
  EXPECT_FALSE(t->focused);
  std::vector<pid_t> all;
  for (const auto& [pid, x11] : t->processes) all.push_back(pid);
  EXPECT_EQ(all, (std::vector<pid_t>{13, 14}));
  // Nesting past any layout is cut off, not followed.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "{\"type\":\"con\",\"nodes\":[";
  deep += window(5, "Deep", "xdg_shell", true, true, rect(0, 0, 10, 10), rect(0, 0, 10, 10));
  for (int i = 0; i < 5000; ++i) deep += "]}";
  auto d = parseTree("{\"type\":\"root\",\"nodes\":[" + deep + "]}");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->stacked.empty());
}

}  // namespace
