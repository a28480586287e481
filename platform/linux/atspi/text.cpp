// Text offsets and selections of the linux backend: the unit a field
// counts in, measured from the field; the selection as each toolkit answers
// it, decoded by its row; the selection this process set where an answer
// cannot tell it (atspi/text.h declares them).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "atspi/calls.h"
#include "atspi/core.h"
#include "atspi/text.h"
#include "atspi/toolkit.h"
#include "atspi/translate.h"

namespace lnx {

AXError textWithCount(const Ref& r, std::string* text, int64_t* count) {
  int32_t n = 0;
  AXError textStatus = kAXErrorFailure;
  if (AXError s = atspi::countAndText(r, &n, text, &textStatus)) return s;
  *count = n;
  // GTK 4's entries answer "" to an end of -1: asked again with the count.
  if (!rowFor(r).wholeTextByMinusOne) return atspi::getText(r, 0, n, text);
  return textStatus;
}

namespace {
// Units measured this run, by object: a field's unit does not change.
std::vector<std::pair<std::string, rows::OffsetUnit>>& measuredUnits() {
  static std::vector<std::pair<std::string, rows::OffsetUnit>> units;
  return units;
}
}  // namespace

void noteUnit(const Ref& r, rows::OffsetUnit unit) {
  for (auto& [key, u] : measuredUnits())
    if (key == textKey(r)) {
      u = unit;
      return;
    }
  measuredUnits().emplace_back(textKey(r), unit);
}

std::optional<rows::OffsetUnit> knownUnit(const Ref& r) {
  for (const auto& [key, u] : measuredUnits())
    if (key == textKey(r)) return u;
  return std::nullopt;
}

rows::OffsetUnit offsetUnit(const Ref& r, const std::string& text) {
  rows::OffsetUnit hint = rowFor(r).offsets;
  if (!rows::beyondBmp(text)) return hint;  // every unit counts this text alike
  if (auto known = knownUnit(r)) return *known;
  int32_t n = 0;
  if (atspi::characterCount(r, &n)) return hint;
  auto unit = rows::measuredUnit(text, n, hint);
  if (!unit) return hint;  // a text that changed between the two answers
  noteUnit(r, *unit);
  return *unit;
}

AXError selectionReply(const Ref& r, rows::SelectionReply* out, std::string* text) {
  // Where the answer is decoded with the text (Chromium), the text, the
  // count, the caret and the selection go in one batch, so that they agree.
  bool withText = lnx::rowFor(r).selection == rows::SelectionAnswer::twiceConverted;
  atspi::SelectionAnswer a;
  if (AXError s = atspi::selection(r, &a, withText ? text : nullptr)) return s;
  out->count = a.count;
  out->caret = a.caret;
  if (a.count > 0) {
    out->start = a.start;
    out->end = a.end;
  }
  return kAXErrorSuccess;
}

namespace {
// The selection this process last set on an object whose answer does not
// tell it (Chromium), once the call was seen to take effect.
struct SetSelection {
  std::string key;  // textKey; empty: none
  rows::TextRange range;
};
SetSelection& lastSet() {
  static SetSelection s;
  return s;
}
}  // namespace

void selectionWasSet(const Ref& r, std::optional<rows::TextRange> range) {
  if (range)
    lastSet() = {textKey(r), *range};
  else if (lastSet().key == textKey(r))
    lastSet() = {};
}

AXError selectionRange(const Ref& r, std::string* text, int64_t* start, int64_t* end) {
  rows::SelectionReply reply;
  std::string own;
  if (!text) text = &own;
  if (AXError s = selectionReply(r, &reply, text)) return s;
  rows::SelectionAnswer how = lnx::rowFor(r).selection;
  auto range = rows::selectionOf(*text, reply, how);
  // An answer that does not tell the selection is the one this process set,
  // when it is still exactly what that selection answers.
  const SetSelection& set = lastSet();
  if (!range && !set.key.empty() && set.key == textKey(r) && reply == rows::replyFor(*text, set.range, how))
    range = set.range;
  if (!range) return kAXErrorNoValue;  // the answer does not tell the selection
  *start = range->start;
  *end = range->end;
  return kAXErrorSuccess;
}

}  // namespace lnx
