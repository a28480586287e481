// Which applications have a top-level window and whose is ACTIVE, from the
// registry (atspi/frame_states.cpp), for a session whose compositor does
// not say.
#pragma once

#include <sys/types.h>

#include <optional>

namespace lnx {

// From the registry's applications' top-level windows (atspi/frame_states.cpp,
// once a run): the one application with an ACTIVE frame, dialog or window
// (nothing when none or several are), and whether a process has such a
// window at all.
std::optional<pid_t> activeFrameOwner();
bool hasFrame(pid_t pid);

}  // namespace lnx
