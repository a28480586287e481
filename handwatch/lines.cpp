#include "lines.h"

namespace handwatch {

namespace {

bool sessionFlag(const CFTypeRef& session, const std::string& key) {
  if (!session || session->kind != CFKind::dictionary) return false;
  for (const auto& [k, v] : session->dictionary)
    if (k == key) return v && v->kind == CFKind::boolean && v->boolean;
  return false;
}

}  // namespace

json readyLine(const CFTypeRef& session, double idleSeconds) {
  return json{{"type", "ready"},
              {"onConsole", sessionFlag(session, "kCGSSessionOnConsoleKey")},
              {"locked", sessionFlag(session, "CGSSessionScreenIsLocked")},
              {"idleSeconds", idleSeconds}};
}

json errorLine(const char* reason) { return json{{"type", "error"}, {"reason", reason}}; }

std::optional<std::string> serializeLine(const json& line) {
  try {
    return line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

}  // namespace handwatch
