// The application snapshot: what one bulk read (org.a11y.atspi.Cache
// GetItems) of an application holds about its objects — role, name,
// description, states, children, interfaces, parent — filled lazily by live
// calls where the bulk has nothing, each live call's status kept. Calls go
// through the accessibility bus, a batch at a time. Knows AT-SPI2's
// interfaces, not the native vocabulary.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "atspi/calls.h"
#include "atspi/core.h"
#include "bus/ref.h"
#include "bus/client.h"
#include "platform.h"

namespace lnx {

// What a node can hold, as bits (fetch() asks for several at once).
enum Field : uint32_t {
  kRole = 1u << 0,
  kName = 1u << 1,
  kDescription = 1u << 2,
  kStates = 1u << 3,
  kChildren = 1u << 4,
  kInterfaces = 1u << 5,
  kParent = 1u << 6,
};

// AT-SPI2 state numbers (bits of the state set).
enum State : uint32_t {
  kStateActive = 1,
  kStateChecked = 4,
  kStateDefunct = 6,
  kStateEditable = 7,
  kStateEnabled = 8,
  kStateFocusable = 11,
  kStateFocused = 12,
  kStateMultiLine = 17,
  kStateSensitive = 24,
  kStateShowing = 25,
  kStateVisible = 30,
};

struct Node {
  uint32_t have = 0;  // the fields known
  uint32_t role = 0;
  std::string name, description;
  uint64_t states = 0;
  std::vector<Ref> children;  // all of them, in order
  uint32_t interfaces = 0;
  Ref parent;
  std::map<uint32_t, AXError> failed;  // field -> status of its failed live call
  // Calls with no bulk form, fetched for a group of siblings at once.
  std::optional<std::pair<AXError, Extents>> extents;
  uint8_t extentsTaken = 0;  // the parts (ExtentsPart) already handed out
  std::optional<std::pair<AXError, std::string>> keyBinding;
  // Replies of other calls with no bulk form, by the call's key (groupCall).
  std::map<std::string, bus::Reply> answers;
  // Where a subtree prefetch met it: the objects of its tree level there.
  std::shared_ptr<const std::vector<Ref>> level;

  bool has(State s) const { return (states >> s) & 1u; }
};

// ---- the snapshot

// Makes sure `fields` are known for each of `refs`: from the bulk of their
// application (read on the first fetch that touches it), else by live calls,
// all sent in one batch. Answers the first failure of the batch; each node
// keeps its own (node(r).failed).
AXError fetch(const std::vector<Ref>& refs, uint32_t fields);
// The same with fields of each object's own, all in one batch.
AXError fetchEach(const std::vector<std::pair<Ref, uint32_t>>& wanted);
// The node of `r` (an empty one when nothing is known).
Node& node(const Ref& r);
// The status of `field` on `r` after a fetch: success when known.
AXError fieldStatus(const Ref& r, uint32_t field);
// One field fetched and its status.
inline AXError need(const Ref& r, uint32_t fields) {
  AXError s = fetch({r}, fields);
  if (s) return s;
  for (uint32_t f = 1; f <= kParent; f <<= 1)
    if ((fields & f) && !(node(r).have & f)) return fieldStatus(r, f);
  return kAXErrorSuccess;
}

// Extents (screen coordinates) of `r`, fetched with those of `group` (its
// siblings worth the same question) in one batch.
// Each part is handed out once: asking for the same part again (the guard's
// last look, a capture's settled read) asks the application again, while a
// position and a size read one after the other share one call.
enum ExtentsPart : uint8_t { kExtentsPosition = 1, kExtentsSize = 2, kExtentsWhole = 3 };
AXError extentsOf(const Ref& r, const std::vector<Ref>& group, Extents* out, uint8_t part = kExtentsWhole);
// Whether extentsOf would answer `part` of `r` without a call.
bool extentsHeld(const Ref& r, uint8_t part);
// The key binding of the first action of `r` (none without actions),
// fetched with those of `group`.
AXError keyBindingOf(const Ref& r, const std::vector<Ref>& group, std::string* out);

// The reply of the call `make(r)`, sent with the same call for each of
// `group()` in one batch when none is waiting under `key`. Each reply is
// taken once: the next ask of the same object calls again.
bus::Reply groupCall(const Ref& r, const std::function<std::vector<Ref>()>& group, const std::string& key,
                     bus::Message (*make)(const Ref&));

// The bulk read costs an application time for every object it holds,
// whatever is read after it: LibreOffice Writer takes 110-280 ms for its
// 1,100 cached objects, and the menu bar it shows is not among them. A menu bar read of an
// application with more than kLargeApplication objects leaves the bulk out
// (its menu bar is read live, a tree level per batch) until something outside
// a menu bar is asked (allowBulk). Counted with one Collection match capped
// just past the limit; a toolkit without Collection counts as small. An
// application that does not answer the count in time answers its status
// (-25204): it costs the caller one timeout, not a second one for the bulk.
inline constexpr int kLargeApplication = 1000;
AXError deferBulkIfLarge(const std::string& bus);
void allowBulk(const std::string& bus);

// Fetches the child lists, roles and states of the subtree under `r` a tree
// level per batch, visible parts only, up to `limit` objects asked live.
void prefetchSubtree(const Ref& r, size_t limit);
// What a prefetch asks of an object once its role and states are known:
// more fields, and whether its toolkit gives it no children at all (then
// its child list is known empty without a call).
struct LevelAsk {
  uint32_t fields = 0;
  bool childless = false;
};
// The same in two batches per level: roles and states, then what `ask`
// says for each object with the child lists (not for a childless one).
// Worth a round trip per level where most of a level are leaves: the items
// of a menu bar read live.
void prefetchSubtree(const Ref& r, size_t limit, const std::function<LevelAsk(const Node&)>& ask);

// Names, states, extents and key bindings change; after a write or an action
// they are read live again.
void forgetMutable();

// ---- live calls

// Sends a batch on the accessibility bus, the bulk read of each
// application it goes to first where that was never asked (the messages
// and their replies: atspi/calls.h).
std::vector<bus::Reply> calls(const std::vector<bus::Message>& msgs);
bus::Reply call(const bus::Message& m);

// From a write's first change of a field to its end, the application's
// calls do not time out while it is at work: a toolkit can take a minute to
// lay out a text of a megabyte, and the write must see the field again to
// take its own text out. A call waits on, a slice at a time, while the
// application's CPU clock runs, up to kStallNanos plus kBusyNanosPerByte
// for each byte of the field and the text after the change; while the
// clock stands (stopped, or hung without working) up to kStallNanos in
// all. After that the write's calls to it answer -25204 at once, unsent.
class WritePatience {
 public:
  WritePatience(const std::string& bus, size_t bytes);
  ~WritePatience();
  WritePatience(const WritePatience&) = delete;
  WritePatience& operator=(const WritePatience&) = delete;
  static bool spent();
  static constexpr uint64_t kStallNanos = 10'000'000'000;
  static constexpr uint64_t kBusyNanosPerByte = 150'000;  // Qt 5's text view: a 1 MB line in about 60 s here
};

// Collection GetMatches under `r`: objects with all of `states` and (when
// not empty) one of `roles`; the first `count` (0: all). -25205 where the
// toolkit has no working Collection.
AXError matches(const Ref& r, const std::vector<uint32_t>& roles, const std::vector<uint32_t>& states, int count,
                bool traverse, std::vector<Ref>* out);

}  // namespace lnx
