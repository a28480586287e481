// uitree: the interactive controls of the frontmost application as
// pipe-separated lines, or the names of running applications.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace uitree {

extern const std::set<std::string> interactiveRoles;
constexpr size_t maxElements = 90;
constexpr int maxDepth = 14;

CFTypeRef attr(const AXUIElementRef& element, const std::string& name);
std::optional<std::string> str(const AXUIElementRef& element, const std::string& name);
std::optional<CGRect> rect(const AXUIElementRef& element);
std::string clean(std::string_view label);
// The element line, or nothing when the centre or size is not a finite
// number that fits a 64-bit integer.
std::optional<std::string> elementLine(const std::string& role, const std::string& label,
                                       const CGRect& r);
void walk(const AXUIElementRef& element, int depth, std::vector<std::string>& out);

// The whole program; returns the exit status.
int run(const std::vector<std::string>& cliArgs);

}  // namespace uitree
