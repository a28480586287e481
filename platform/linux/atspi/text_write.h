// Writing into a text field that a person may be typing into at the same
// moment. Accessibility interfaces have no "replace this range if it still
// holds that text": a replacement is an insert and a delete at offsets, each
// a message the toolkit handles between the user's keystrokes. The
// algorithm here never writes into a field that no longer holds what the
// caller saw, checks each step before taking the next, and undoes its own
// insertion when the field changed under it, so the field ends either as the
// user left it or with exactly the replacement.
//
// It works through a small interface (Ops) and knows nothing of AT-SPI2, so
// it can be run against a scripted field in unit tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform.h"

namespace lnx::textwrite {

// A range of the text in the toolkit's offsets (code points of the text as
// the toolkit returns it).
struct Span {
  int64_t start = 0, end = 0;
  bool operator==(const Span&) const = default;
};

// The field, as the toolkit offers it. Every call answers a status; a call
// the toolkit answered with "false" answers kAXErrorFailure.
class Ops {
 public:
  virtual ~Ops() = default;
  virtual AXError readText(std::string* out) = 0;
  // The text of one span as the toolkit answers it for those offsets: what
  // a delete of that span would take out.
  virtual AXError readRange(Span span, std::string* out) = 0;
  // The selection, or the caret as an empty span.
  virtual AXError readSelection(Span* out) = 0;
  virtual AXError insert(int64_t at, const std::string& text) = 0;
  virtual AXError remove(Span span) = 0;
  virtual AXError setCaret(int64_t at) = 0;
  // A selection (start < end).
  virtual AXError setSelection(Span span) = 0;
  // Starts taking note of the field's own change notices, before the first
  // change we make, where the toolkit sends them.
  virtual void watch() {}
  // The text the field's notices say the last remove() took out, where the
  // toolkit tells; nothing where it does not.
  virtual std::optional<std::string> removedText() { return std::nullopt; }
  // Where and what the notices say the last insert() put in, in code points
  // of the text: a toolkit may pad with spaces an insertion past the end
  // (Qt does). Nothing where the toolkit does not tell.
  virtual std::optional<std::pair<int64_t, std::string>> inserted() { return std::nullopt; }
  // Whether the notices say that, between the last insert() and the last
  // remove(), someone else's delete took out the text that insert put in.
  virtual bool othersTookInsertion() { return false; }
  virtual uint64_t nanos() = 0;
  virtual void pause(uint32_t micros) = 0;
};

// What the caller last read of the field: its text and its selection, read
// together (the guard's check). A write replaces exactly that selection of
// exactly that text, or nothing.
struct Seen {
  std::string text;
  Span selection;
};

struct Outcome {
  AXError status = kAXErrorSuccess;
  bool touched = false;  // a call that changes text was sent
};

// Replaces the selection (or inserts at the caret) with `replacement` and
// leaves the caret after it. Without `seen`, the field's text and selection
// as read at the start are what is replaced.
Outcome replaceSelection(Ops& ops, const std::optional<Seen>& seen, const std::string& replacement);

// Selects `want` (the caret when empty) and answers success only when the
// field reads back exactly that.
AXError selectRange(Ops& ops, Span want);

// How long a write of `bytes` bytes may take to show in a read-back: a
// large text takes the toolkit seconds to lay out.
uint64_t landingWaitNanos(size_t bytes);

// Code point helpers over UTF-8.
int64_t codePoints(const std::string& s);
size_t byteOfCodePoint(const std::string& s, int64_t index);

}  // namespace lnx::textwrite
