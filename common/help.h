// "--help" and "--version" for the programs whose first argument is a
// command word: neither is a command, so both words are free there, and a
// word in any other place keeps the meaning the program gives it (an
// application's name, a URL filter).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The suite's version, as the build sets it.
std::string_view deskhandVersion();

// When args[1] is exactly "--help" or "--version", prints the usage (with
// where the manual and the host's guide are) or "<program> (deskhand)
// <version>" on standard output and returns true; the caller then ends with
// status 0 before any platform call.
bool printedHelpOrVersion(const std::vector<std::string>& args, std::string_view program, std::string_view usage);
