// AT-SPI2 calls, each built and its reply decoded here once: typed
// arguments in, a status and typed answers out, for the snapshot, the reads
// and the writes alike. Nothing of roles, toolkits or the native vocabulary.
//
// Each call comes as up to three parts: its message (xxxCall), for the
// batches others send (the snapshot's fetches, a tree level's group calls,
// the buses' own questions); the decoder of its reply (xxxReply); and the
// call itself, sent through the snapshot (atspi/app_snapshot.h, calls), so that an
// application's bulk read goes out ahead of its first live call.
//
// Statuses: the call's outcome (atspi/core.h, statusOf); a reply that does
// not read as its signature says is kAXErrorFailure. Implemented by
// interface: atspi/calls.cpp (messages, Accessible, Application, Cache),
// atspi/calls_text.cpp (Text, EditableText), atspi/calls_component.cpp
// (Component, Action, Value), atspi/calls_document.cpp (Document,
// Hypertext, Hyperlink, Collection), atspi/calls_bus.cpp (the session bus,
// the registry, the text-changed notices).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "atspi/core.h"
#include "bus/ref.h"
#include "bus/client.h"

namespace lnx {

// Component extents, or a text range's.
struct Extents {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

// Reads an object reference (so). Defined beside the bulk reply's reader
// (bus/cache_items.cpp), which reads the same pairs.
Ref readRef(bus::Reader& r);

}  // namespace lnx

namespace lnx::atspi {

// The path an application answers for no object.
inline constexpr const char* kNullPath = "/org/a11y/atspi/null";

// ---- messages and plain replies

bus::Message method(const Ref& r, const char* iface, const char* member);
bus::Message property(const Ref& r, const char* iface, const char* name);  // Properties.Get

// A reply's one value, bare or (a property's) in a variant. The value is
// written only where the reply reads as asked.
AXError intReply(const bus::Reply& rep, int32_t* out);
AXError intPropertyReply(const bus::Reply& rep, int32_t* out);
AXError u32Reply(const bus::Reply& rep, uint32_t* out);
AXError boolReply(const bus::Reply& rep, bool* out);
AXError boolPropertyReply(const bus::Reply& rep, bool* out);
AXError stringReply(const bus::Reply& rep, std::string* out);
AXError stringPropertyReply(const bus::Reply& rep, std::string* out);
AXError doublePropertyReply(const bus::Reply& rep, double* out);
AXError refReply(const bus::Reply& rep, Ref* out);
AXError refsReply(const bus::Reply& rep, std::vector<Ref>* out);  // a(so)
// An a{ss} of attributes, each pair in order.
AXError attributesReply(const bus::Reply& rep, std::vector<std::pair<std::string, std::string>>* out);

// A call that answers a boolean: whether the toolkit said it did it.
struct Done {
  AXError status = kAXErrorFailure;
  bool done = false;
  size_t keptBefore = 0;  // signals kept before the reply came (listenTextChanged)
};

// ---- Accessible: the fields the snapshot holds

bus::Message roleCall(const Ref& r);         // GetRole
bus::Message nameCall(const Ref& r);         // Name
bus::Message descriptionCall(const Ref& r);  // Description
bus::Message stateCall(const Ref& r);        // GetState
bus::Message childrenCall(const Ref& r);     // GetChildren
bus::Message interfacesCall(const Ref& r);   // GetInterfaces
bus::Message parentCall(const Ref& r);       // Parent
// The snapshot's field decoders. As the snapshot always has, a reply that
// came but does not read still leaves what it read (zero, empty) in `out`.
AXError roleFieldReply(const bus::Reply& rep, uint32_t* out);
AXError nameFieldReply(const bus::Reply& rep, std::string* out);  // Name and Description
AXError stateFieldReply(const bus::Reply& rep, uint64_t* bits);
AXError childrenFieldReply(const bus::Reply& rep, std::vector<Ref>* out);
AXError interfacesFieldReply(const bus::Reply& rep, uint32_t* bits);  // Iface bits
AXError parentFieldReply(const bus::Reply& rep, Ref* out);

// The state set, live, as a 64-bit word (bit n: AT-SPI2 state n).
AXError getState(const Ref& r, uint64_t* bits);
// The object attributes (xml-roles, placeholder-text...).
bus::Message attributesCall(const Ref& r);
AXError accessibleId(const Ref& r, std::string* out);
AXError childCount(const Ref& r, int32_t* out);
// GetChildAtIndex for each index below `count`, one batch; fails where any
// of them does.
AXError childrenAtIndices(const Ref& r, int32_t count, std::vector<Ref>* out);

// ---- Application

bus::Message toolkitNameCall(const Ref& root);
bus::Message toolkitVersionCall(const Ref& root);

// ---- Cache

// The bulk read of an application (its reply: bus/cache_items.h).
bus::Message getItemsCall(const std::string& bus);

// ---- Text

AXError getText(const Ref& r, int32_t start, int32_t end, std::string* out);
// GetText(0, -1), the whole text, for a group call.
bus::Message wholeTextCall(const Ref& r);
AXError characterCount(const Ref& r, int32_t* out);
AXError nSelections(const Ref& r, int32_t* out);
Done setCaretOffset(const Ref& r, int32_t offset);
// The character count and the whole text (GetText(0, -1)), one batch, so
// that both are of one moment. `text` is left alone where its answer failed
// (a count alone still tells).
AXError countAndText(const Ref& r, int32_t* count, std::string* text, AXError* textStatus);
// The selection as the toolkit answers it: the count of selections and the
// caret, then the first selection where there is one (start, end as
// answered). With `text`, the text and the first selection are asked in
// the same batch as the count and the caret, so that all of them agree.
struct SelectionAnswer {
  int32_t count = 0, caret = 0, start = 0, end = 0;
};
AXError selection(const Ref& r, SelectionAnswer* out, std::string* text);
// Selection calls with a timeout of their own (GTK 4.8 never answers them).
Done setSelection(const Ref& r, int32_t index, int32_t start, int32_t end, int timeoutMs);
Done addSelection(const Ref& r, int32_t start, int32_t end, int timeoutMs);
// The extents of a text range in screen coordinates.
AXError rangeExtents(const Ref& r, int32_t start, int32_t end, Extents* out);

// ---- EditableText

// `length` counts what the toolkit counts (atspi/toolkit_rows.h, InsertLength).
// A text that cannot travel (not UTF-8) answers kAXErrorIllegalArgument
// before anything is sent.
Done insertText(const Ref& r, int32_t position, const std::string& text, int32_t length);
Done deleteText(const Ref& r, int32_t start, int32_t end);
Done setTextContents(const Ref& r, const std::string& text);

// ---- Component

// GetExtents in screen coordinates, and its reply (what was read stays in
// `out` where the reply does not read, as the snapshot keeps it).
bus::Message extentsCall(const Ref& r);
AXError extentsReply(const bus::Reply& rep, Extents* out);
// GetAccessibleAtPoint in screen coordinates (decoded with refReply).
bus::Message accessibleAtPointCall(const Ref& r, int32_t x, int32_t y);
AXError contains(const Ref& r, int32_t x, int32_t y, bool* out);
Done grabFocus(const Ref& r);

// ---- Action

// GetActions, all actions in one call, and the key binding of the first
// ("" where there is none).
bus::Message actionsCall(const Ref& r);
AXError firstKeyBindingReply(const bus::Reply& rep, std::string* out);
// GetKeyBinding of one action.
AXError keyBinding(const Ref& r, int32_t index, std::string* out);
AXError nActions(const Ref& r, int32_t* out);
// The names (not the localized ones) of the first `count` actions, one batch.
AXError actionNames(const Ref& r, int32_t count, std::vector<std::string>* out);
Done doAction(const Ref& r, int32_t index);

// ---- Value

bus::Message currentValueCall(const Ref& r);  // decoded with doublePropertyReply

// ---- Document, Hypertext, Hyperlink

AXError documentAttributes(const Ref& r, std::vector<std::pair<std::string, std::string>>* out);
AXError linkIndex(const Ref& r, int32_t offset, int32_t* out);
AXError link(const Ref& r, int32_t index, Ref* out);
AXError linkObject(const Ref& hyperlink, int32_t index, Ref* out);
AXError linkUri(const Ref& hyperlink, int32_t index, std::string* out);

// ---- Collection

// GetMatches under `r`: objects with all of `states` and (when not empty)
// one of `roles`; the first `count` (0: all), in canonical order. The
// reply's objects of `r`'s own application go to `out`.
bus::Message matchesCall(const Ref& r, const std::vector<uint32_t>& roles, const std::vector<uint32_t>& states,
                         int count, bool traverse);
AXError matchesReply(const bus::Reply& rep, const Ref& r, std::vector<Ref>* out);

// ---- the session bus and the registry

bus::Message isEnabledCall();    // org.a11y.Status IsEnabled, decoded with boolPropertyReply
bus::Message a11yAddressCall();  // org.a11y.Bus GetAddress, decoded with stringReply
bus::Message registryChildrenCall();  // the registered applications, decoded with refsReply
bus::Message processIdCall(const std::string& busName);  // decoded with u32Reply

// ---- text-changed notices

// Asks the registry for object:text-changed of `r`'s application only and
// the bus for those of `r` itself; from then on they are kept among the
// replies (bus::Connection::keepSignals) until the process ends. False when
// either was refused.
bool listenTextChanged(const Ref& r);
// The notices kept so far, after reading for up to `waitMs` what came.
const std::vector<bus::Message>& keptNotices(int waitMs = 0);
size_t keptSoFar();

// One text-changed notice of `r`, in the toolkit's offsets. A length of -1
// (GTK 4's for the whole text) is left to the caller, who knows the unit.
struct TextChange {
  bool deletion = false;
  int64_t at = 0, length = 0;
  std::string text;
  bool hasText = false;  // the notice carries the text (a string variant)
};
std::optional<TextChange> textChangeOf(const bus::Message& notice, const Ref& r);

}  // namespace lnx::atspi
