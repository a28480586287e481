// The command line and standard input of fieldwright: the command table, the
// argument grammar, the guarded-replace request and the replacesel text.
// Everything here runs before the first platform call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fieldwright {

enum class Command { read, setrange, guardedReplace, replacesel, bounds, screeninfo, elementat };
enum class ArgKind { none, integers, coordinates };
enum class InputKind { none, guardRequest, rawText };

struct CommandSpec {
  std::string_view word;
  Command command;
  ArgKind args;
  InputKind input;
  std::string_view usageCode;  // for commands with two arguments
};

// In lookup order.
inline constexpr std::array<CommandSpec, 7> commandTable = {{
    {"read", Command::read, ArgKind::none, InputKind::none, ""},
    {"setrange", Command::setrange, ArgKind::integers, InputKind::none, "usage_setrange"},
    {"guarded-replace", Command::guardedReplace, ArgKind::none, InputKind::guardRequest, ""},
    {"replacesel", Command::replacesel, ArgKind::integers, InputKind::rawText, "usage_replacesel"},
    {"bounds", Command::bounds, ArgKind::integers, InputKind::none, "usage_bounds"},
    {"screeninfo", Command::screeninfo, ArgKind::none, InputKind::none, ""},
    {"elementat", Command::elementat, ArgKind::coordinates, InputKind::none, "usage_elementat"},
}};

struct CommandLine {
  const CommandSpec* spec = nullptr;
  bool full = false;                  // "--full" anywhere
  int64_t location = 0, length = 0;   // integer commands, UTF-16 units
  float x = 0, y = 0;                 // elementat, screen points
};

// The parsed command line, or the failure code ("usage", "unknown_cmd" or a
// command's usage code).
struct ParsedCommandLine {
  CommandLine line;
  std::string failure;  // empty on success
};
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// The validated guarded-replace request.
struct GuardRequest {
  std::string identity;
  int64_t selLoc = 0, selLen = 0;
  std::string before;  // the whole value the host saw
  std::string text;    // the replacement, possibly empty
};

// Absent when the input is not a valid request (the command then fails with
// "invalid_guarded_write"). Never throws, whatever the bytes.
std::optional<GuardRequest> parseGuardRequest(std::string_view input);
// The same, releasing the input once it is parsed (a long request is then
// not held twice). Running out of memory is thrown, not taken as invalid.
std::optional<GuardRequest> takeGuardRequest(std::string&& input);

// The replacesel text: absent when the input is empty or not valid UTF-8.
std::optional<std::string> replacementText(std::string_view input);
// The same test without the copy.
bool validReplacementText(std::string_view input);

}  // namespace fieldwright
