#include "request.h"

#include <limits>
#include <new>
#include <nlohmann/json.hpp>

#include "args.h"
#include "text.h"
#include "values.h"

namespace fieldwright {

using nlohmann::json;

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine out;
  if (args.size() < 2) {
    out.failure = "usage";
    return out;
  }
  for (const auto& spec : commandTable)
    if (spec.word == args[1]) {
      out.line.spec = &spec;
      break;
    }
  if (!out.line.spec) {
    out.failure = "unknown_cmd";
    return out;
  }
  const CommandSpec& spec = *out.line.spec;
  if (spec.args != ArgKind::none) {
    bool ok = args.size() >= 4;
    if (ok && spec.args == ArgKind::integers) {
      auto location = parseInt64(args[2]);
      auto length = location ? parseInt64(args[3]) : std::nullopt;
      ok = location && length;
      if (ok) {
        out.line.location = *location;
        out.line.length = *length;
      }
    } else if (ok) {
      auto x = parseFloat32(args[2]);
      auto y = x ? parseFloat32(args[3]) : std::nullopt;
      ok = x && y;
      if (ok) {
        out.line.x = *x;
        out.line.y = *y;
      }
    }
    if (!ok) {
      out.failure = std::string(spec.usageCode);
      return out;
    }
  }
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--full") out.line.full = true;
  return out;
}

namespace {

// A JSON integer within the signed 64-bit range.
std::optional<int64_t> integerField(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    uint64_t v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;
}

// The base64 field when it decodes, else the plain text field. The field
// taken is emptied in the document: a long text is held once.
std::optional<std::string> textField(json& object, const char* b64Key, const char* plainKey) {
  auto it = object.find(b64Key);
  if (it != object.end())
    if (auto decoded = base64String(*it)) {
      *it = nullptr;
      return decoded;
    }
  it = object.find(plainKey);
  if (it != object.end() && it->is_string()) return std::move(it->get_ref<std::string&>());
  return std::nullopt;
}

std::optional<GuardRequest> guardRequestOf(json doc) {
  if (!doc.is_object()) return std::nullopt;  // discarded documents are not objects
  auto snapshot = doc.find("snapshot");
  if (snapshot == doc.end() || !snapshot->is_object()) return std::nullopt;
  GuardRequest r;
  auto identity = snapshot->find("identity");
  if (identity == snapshot->end() || !identity->is_string()) return std::nullopt;
  r.identity = identity->get<std::string>();
  auto selLoc = integerField(*snapshot, "selLoc");
  auto selLen = integerField(*snapshot, "selLen");
  if (!selLoc || !selLen) return std::nullopt;
  r.selLoc = *selLoc;
  r.selLen = *selLen;
  auto before = textField(*snapshot, "value_b64", "value");
  if (!before) return std::nullopt;
  r.before = std::move(*before);
  auto text = textField(doc, "text_b64", "text");
  if (!text) return std::nullopt;
  r.text = std::move(*text);
  return r;
}

// Parsing without exceptions: a malformed document gives a discarded value.
json parseDocument(std::string_view input) {
  return json::parse(input.begin(), input.end(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace

std::optional<GuardRequest> parseGuardRequest(std::string_view input) {
  try {
    return guardRequestOf(parseDocument(input));
  } catch (const std::bad_alloc&) {
    throw;  // not the request's fault: the run fails as out of memory
  } catch (...) {
    return std::nullopt;  // whatever the bytes, an invalid request and nothing else
  }
}

std::optional<GuardRequest> takeGuardRequest(std::string&& input) {
  try {
    json doc = parseDocument(input);
    std::string().swap(input);  // parsed: the text is not needed while the fields are decoded
    return guardRequestOf(std::move(doc));
  } catch (const std::bad_alloc&) {
    throw;  // not the request's fault: the run fails as out of memory
  } catch (...) {
    return std::nullopt;  // whatever the bytes, an invalid request and nothing else
  }
}

bool validReplacementText(std::string_view input) { return !input.empty() && isValidUtf8(input); }

std::optional<std::string> replacementText(std::string_view input) {
  if (!validReplacementText(input)) return std::nullopt;
  return std::string(input);
}

}  // namespace fieldwright
