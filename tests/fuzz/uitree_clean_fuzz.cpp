// uitree's element line from an arbitrary label and rectangle: the label has
// no line feed and no "|" (so a line always has exactly four fields), is
// valid UTF-8, at most 40 characters, and is the start of the label with line
// feeds as spaces and bars as "/"; the numbers are the truncated centre and
// size, and a rectangle that cannot be written gives no line.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fuzz_check.h"
#include "text.h"
#include "uitree.h"

namespace {

std::optional<long long> truncatedRef(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  double t = std::trunc(v);
  if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) return std::nullopt;
  return static_cast<long long>(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzzBytes(data, size);

  std::string replaced(input);
  for (char& c : replaced) c = c == '\n' ? ' ' : c == '|' ? '/' : c;
  std::string whole = sanitizeUtf8(replaced);

  std::string label = uitree::clean(input);
  FUZZ_CHECK(referenceValidUtf8(label));
  FUZZ_CHECK(label.find('\n') == std::string::npos && label.find('|') == std::string::npos);
  FUZZ_CHECK(whole.compare(0, label.size(), label) == 0);
  size_t count = graphemeCount(label);
  FUZZ_CHECK(count <= 40);
  FUZZ_CHECK(count == std::min<size_t>(40, graphemeCount(whole)));

  if (size < 4 * sizeof(double)) return 0;
  double v[4];
  std::memcpy(v, data, sizeof v);
  CGRect r;
  r.origin.x = v[0];
  r.origin.y = v[1];
  r.size.width = v[2];
  r.size.height = v[3];
  std::string rest(input.substr(sizeof v));
  std::optional<std::string> line = uitree::elementLine("AXButton", rest, r);
  auto cx = truncatedRef(v[0] + v[2] / 2), cy = truncatedRef(v[1] + v[3] / 2);
  auto w = truncatedRef(v[2]), h = truncatedRef(v[3]);
  FUZZ_CHECK(line.has_value() == (cx && cy && w && h));
  if (!line) return 0;
  std::string expected = "Button|" + uitree::clean(rest) + "|" + std::to_string(*cx) + "," +
                         std::to_string(*cy) + "|" + std::to_string(*w) + "x" + std::to_string(*h);
  FUZZ_CHECK(*line == expected);
  FUZZ_CHECK(std::count(line->begin(), line->end(), '|') == 3);
  return 0;
}
