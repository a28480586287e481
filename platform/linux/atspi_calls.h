// AT-SPI2 calls, each built and its reply decoded here once: typed
// arguments in, a status and typed answers out. Those of writes, actions
// and text so far; the rest of the read side still builds its own. Above the
// bus client (bus_client.h) and the live-call helpers of app_snapshot.h;
// nothing of roles, toolkits or the native vocabulary.
//
// Statuses: the call's outcome (app_snapshot.h, statusOf); a reply that does
// not read as its signature says is kAXErrorFailure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app_snapshot.h"

namespace lnx::atspi {

// The text interface's calls also serve the read side (atspi_text.cpp).

// A call that answers a boolean: whether the toolkit said it did it.
struct Done {
  AXError status = kAXErrorFailure;
  bool done = false;
  size_t keptBefore = 0;  // signals kept before the reply came (listenTextChanged)
};

// ---- Accessible

// The state set, live, as a 64-bit word (bit n: AT-SPI2 state n).
AXError getState(const Ref& r, uint64_t* bits);

// ---- Text

AXError getText(const Ref& r, int32_t start, int32_t end, std::string* out);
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

// ---- EditableText

// `length` counts what the toolkit counts (toolkit_rows.h, InsertLength).
// A text that cannot travel (not UTF-8) answers kAXErrorIllegalArgument
// before anything is sent.
Done insertText(const Ref& r, int32_t position, const std::string& text, int32_t length);
Done deleteText(const Ref& r, int32_t start, int32_t end);
Done setTextContents(const Ref& r, const std::string& text);

// ---- Component

Done grabFocus(const Ref& r);

// ---- Action

AXError nActions(const Ref& r, int32_t* out);
// The names (not the localized ones) of the first `count` actions, one batch.
AXError actionNames(const Ref& r, int32_t count, std::vector<std::string>* out);
Done doAction(const Ref& r, int32_t index);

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
