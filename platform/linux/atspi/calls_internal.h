// What the calls layer's files share (atspi/calls.h): the interface names
// and the sending of a call that answers a boolean.
#pragma once

#include "atspi/calls.h"

namespace lnx::atspi {

inline constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
inline constexpr const char* kText = "org.a11y.atspi.Text";
inline constexpr const char* kEditable = "org.a11y.atspi.EditableText";
inline constexpr const char* kComponent = "org.a11y.atspi.Component";
inline constexpr const char* kAction = "org.a11y.atspi.Action";

Done doneOf(const bus::Reply& rep);
// Sent through the snapshot; a message that could not be built is
// kAXErrorIllegalArgument.
Done send(const bus::Message& m);

}  // namespace lnx::atspi
