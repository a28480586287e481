// The command line: "dump", "press" and "find-shortcut", their argument
// grammar, failures and answer lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_out.h"
#include "platform.h"

namespace barlister {

// Every table and compiled pattern; run once at start, before the arguments
// are looked at.
void buildTables();

NSRunningApplicationRef resolvePid(std::string_view target);
std::string appObj(const NSRunningApplicationRef& app);
void setTimeout(const AXUIElementRef& element, float seconds);

// A positive 32-bit decimal process id.
std::optional<pid_t> parsePositivePid(std::string_view text);
// The budget of "dump": the first "--budget-ms" anywhere in the arguments.
int64_t budgetFrom(const std::vector<std::string>& args);
// A JSON array of at least two strings, none empty.
std::optional<std::vector<std::string>> parsePath(std::string_view text);

[[noreturn]] void fail(std::string_view code, const Pairs& extra = {});

void runDump(const std::vector<std::string>& args);
void runPress(const std::vector<std::string>& args);
void runFindShortcut(const std::vector<std::string>& args);

// The whole program; the exit status is 0 after every answer.
int run(const std::vector<std::string>& args);

}  // namespace barlister
