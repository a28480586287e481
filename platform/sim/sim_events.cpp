// Event records of the simulated desktop: fields and flags. Posting, event
// sources and idle times live beside them.
#include "sim.h"

void CGEventSetFlags(const CGEventRef& event, CGEventFlags flags) {
  if (event) event->flags = flags;
}

CGEventFlags CGEventGetFlags(const CGEventRef& event) { return event ? event->flags : 0; }

CGEventType CGEventGetType(const CGEventRef& event) { return event ? event->type : kCGEventNull; }

int64_t CGEventGetIntegerValueField(const CGEventRef& event, CGEventField field) {
  if (!event) return 0;
  auto it = event->fields.find(field);
  return it == event->fields.end() ? 0 : it->second;
}
