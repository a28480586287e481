// Text offsets and selections (atspi/text.cpp): the unit a text object
// counts its offsets in, its text with its count, the selection as its
// toolkit answers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "atspi/toolkit_rows.h"
#include "bus/ref.h"
#include "platform.h"

namespace lnx {

// The unit a text object counts its offsets in (rows::measuredUnit): the
// row's where its text cannot tell, else measured from the object's own
// character count once a run, and the row's again where the count fits no
// unit (a text that changed between the answers).
rows::OffsetUnit offsetUnit(const Ref& r, const std::string& text);
// A unit measured elsewhere (a write), and the one measured for an object.
void noteUnit(const Ref& r, rows::OffsetUnit unit);
std::optional<rows::OffsetUnit> knownUnit(const Ref& r);
// The whole text of a text object and its character count, of one moment.
AXError textWithCount(const Ref& r, std::string* text, int64_t* count);

// An object's name for what this run measured or set on it: its
// application's bus name and its path.
inline std::string textKey(const Ref& r) { return r.empty() ? std::string() : r.bus + '\n' + r.path; }

// The selection as the toolkit answers it (atspi/read.cpp): one batch for
// the count and the caret, then the selection if there is one; where the row
// decodes the answer with the text (Chromium), one batch for all of them and
// the text, which goes to `text`.
AXError selectionReply(const Ref& r, rows::SelectionReply* out, std::string* text);
// The selection, or the caret as an empty one, in code points: the reply
// decoded by the application's row; kAXErrorNoValue when the answer does not
// tell it. Where the text is read with it, `text` (if given) is replaced by
// that text, which the offsets refer to.
// An answer that does not tell the selection (Chromium's 0..0) is read as
// the selection this process last set on the object (selectionWasSet), when
// it is exactly what that selection answers.
AXError selectionRange(const Ref& r, std::string* text, int64_t* start, int64_t* end);
// Notes a selection set on an object and seen to take effect; nothing
// forgets the object's.
void selectionWasSet(const Ref& r, std::optional<rows::TextRange> range);

}  // namespace lnx
