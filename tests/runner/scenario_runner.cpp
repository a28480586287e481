// Runs whole programs against scenarios. Each file in tests/cases/ is a
// table of rows: argv, optional stdin, a scenario, and what must come out
// (stdout, stderr, exit status and the journal of writes, actions and
// posted events). See docs/testing.md.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The row is kept whole because the test reads its input, limits and expectations straight from
// it.
struct Case {
  std::string file, name, program;
  json row, scenario;  // scenario null: the built-in sample desktop
};

struct Outcome {
  std::string out, err;
  int status = -1;
  bool timedOut = false;
};

// Two digits make one byte, without separators: "ff0a" gives two bytes. A pair that does not start
// with a hex digit makes stoi throw.
std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A text in a table: a JSON string, {"hex": ".."} for bytes that are not
// UTF-8, or {"repeat": "..", "times": n} for long inputs.
std::string bytesOf(const json& j) {
  if (j.is_string()) return j.get<std::string>();
  if (j.contains("hex")) return fromHex(j["hex"].get<std::string>());
  if (j.contains("repeat")) {
    std::string unit = bytesOf(j["repeat"]), out;
    size_t n = j["times"].get<size_t>();
    out.reserve(unit.size() * n);
    for (size_t i = 0; i < n; ++i) out += unit;
    // The parts are read by bytesOf too, so each may use any notation. "ab" three times with then
    // "c" and prefix "x" gives "xabababc".
    if (j.contains("then")) out += bytesOf(j["then"]);
    if (j.contains("prefix")) out = bytesOf(j["prefix"]) + out;
    return out;
  }
  if (j.contains("json")) return j["json"].dump();
  throw std::runtime_error("bad text notation: " + j.dump());
}

// Only makes a name, no file. The process id keeps parallel test processes apart, the counter the
// calls within one.
std::string tempPath(const std::string& tag) {
  static int counter = 0;
  return (fs::temp_directory_path() / ("deskhand-" + std::to_string(getpid()) + "-" +
                                       std::to_string(counter++) + "-" + tag))
      .string();
}

// Forks the program with a pipe on each standard stream, then feeds its input and drains both
// outputs in one poll loop, so that neither side waits forever on a full pipe. The loop ends when
// both outputs reach end of file or the deadline passes; the child is reaped in either case.
Outcome runProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& input, const std::string& scenarioFile,
                   const std::string& journalFile, int timeoutSeconds, size_t memoryLimitMB) {
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) throw std::runtime_error("pipe");
  pid_t child = fork();
  if (child == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child must drop its copy of the input's write end above all: while it held that open,
    // its own stdin would never reach end of file.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    // Unset rather than left alone, so that a value in the runner's own environment cannot reach
    // the program.
    if (scenarioFile.empty())
      unsetenv("DESKHAND_SCENARIO");
    else
      setenv("DESKHAND_SCENARIO", scenarioFile.c_str(), 1);
    setenv("DESKHAND_JOURNAL", journalFile.c_str(), 1);
    if (memoryLimitMB) {
      // The program's whole address space, as `ulimit -v` sets it.
      rlimit limit{memoryLimitMB << 20, memoryLimitMB << 20};
      // The limit is set after the fork, so it binds only the child, and it survives execv. Status
      // 126 means it could not be set, 127 that execv failed. _exit keeps the forked copy from
      // running the runner's exit handlers or flushing its buffers.
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    std::vector<char*> argv;
    std::string path = std::string(DESKHAND_BIN_DIR) + "/" + program;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  // With the write ends of the outputs still open here, read would never report end of file and
  // each run would last until the deadline.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // A program may end without reading its input; the write then fails with an error instead of
  // killing the runner.
  signal(SIGPIPE, SIG_IGN);
  Outcome o;
  size_t written = 0;
  int inFd = inPipe[1];
  // Poll promises only some room in the pipe. A blocking write of a long input could stall here
  // while the program itself waits for its output to be read.
  fcntl(inFd, F_SETFL, O_NONBLOCK);
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  // One deadline for the whole run: each round polls only for the time left, so steady output does
  // not extend it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    if (outOpen) fds[n++] = {outPipe[0], POLLIN, 0};
    if (errOpen) fds[n++] = {errPipe[0], POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) {
      o.timedOut = true;
      kill(child, SIGKILL);
      break;
    }
    // On a timeout no revents is set, the loop below skips every entry, and the next round takes
    // the deadline branch.
    poll(fds, static_cast<nfds_t>(n), left);
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == inFd) {
        ssize_t w = write(inFd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // Closing after the last byte gives the program its end of file. A failed write also
        // closes, and the rest of the input is dropped.
        if (w < 0 || written == input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buf[65536];
      // A hang-up is reported in revents without being asked for, so a closed output also gets
      // here; what is still in the pipe is read first, then 0 marks the end.
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      bool isOut = fds[i].fd == outPipe[0];
      if (r <= 0) {
        (isOut ? outOpen : errOpen) = false;
      } else {
        (isOut ? o.out : o.err).append(buf, static_cast<size_t>(r));
      }
    }
  }
  if (inFd >= 0) close(inFd);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A death by signal is reported as a shell does: exit code 3 gives 3, SIGSEGV (11) gives 139.
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

// One JSON value per line. A file that does not exist reads as an empty journal.
std::vector<json> readJournal(const std::string& path) {
  std::vector<json> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(json::parse(line));
  return out;
}

// An expected journal entry lists only the fields it cares about.
bool entryMatches(const json& expected, const json& actual) {
  // Fields that only the actual entry has are ignored. This holds for the top level alone: a
  // nested object or array must be equal as a whole.
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    if (!actual.contains(it.key())) return false;
    const json& a = actual[it.key()];
    if (it.value().is_number() && a.is_number()) {
      // The tolerance lets 10 match 10.0 and absorbs rounding in computed coordinates.
      if (std::abs(it.value().get<double>() - a.get<double>()) > 1e-6) return false;
    } else if (it.value() != a) {
      return false;
    }
  }
  return true;
}

// A final line feed adds no empty line: "a\nb\n" gives two lines. Empty lines in between are kept.
std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string line;
  while (std::getline(ss, line)) out.push_back(line);
  return out;
}

// Replaces whole top-level values and does not merge inside them: {"b": {"c": 2}} overridden by
// {"b": {"d": 3}} gives {"b": {"d": 3}}.
json mergeScenario(const json& base, const json& overrides) {
  json out = base;
  for (auto it = overrides.begin(); it != overrides.end(); ++it)
    if (it.key() != "extends") out[it.key()] = it.value();
  return out;
}

// Called while GoogleTest registers the tests, so a malformed table or an unknown scenario name
// throws there, before any case runs.
std::vector<Case> loadCases() {
  std::vector<Case> cases;
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(DESKHAND_CASES_DIR))
    if (e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (auto& f : files) {
    std::ifstream in(f);
    json table = json::parse(in);
    // A table without "program" tests the program its file is named after.
    std::string program = table.value("program", f.stem().string());
    // Tables of programs that are not in this build are passed over, which may leave no cases at
    // all.
    if (!fs::exists(std::string(DESKHAND_BIN_DIR) + "/" + program)) continue;
    json named = table.value("scenarios", json::object());
    for (auto& row : table["cases"]) {
      Case c{f.filename().string(), row["name"].get<std::string>(), row.value("program", program), row, nullptr};
      // A row may name a scenario of its table or hold one itself. "extends" is followed one level
      // only, from the scenario to its named base. "sample", also the default, stays a string here
      // and so leaves c.scenario null.
      json s = row.value("scenario", json("sample"));
      if (s.is_string() && s.get<std::string>() != "sample") s = named.at(s.get<std::string>());
      if (s.is_object() && s.contains("extends")) s = mergeScenario(named.at(s["extends"].get<std::string>()), s);
      if (s.is_object()) c.scenario = s;
      cases.push_back(c);
    }
  }
  return cases;
}

class Scenario : public testing::TestWithParam<Case> {};

TEST_P(Scenario, Run) {
  const Case& c = GetParam();
  const json& row = c.row;
  size_t memoryLimitMB = row.value("memoryLimitMB", size_t{0});
  // The sanitizers reserve terabytes of address space up front: a limit on
  // it stops such a build before main.
  if (memoryLimitMB && DESKHAND_SANITIZED) GTEST_SKIP() << "an address-space limit needs a build without sanitizers";
  std::vector<std::string> args;
  for (auto& a : row.value("args", json::array())) args.push_back(bytesOf(a));
  std::string input = row.contains("stdin") ? bytesOf(row["stdin"]) : "";
  std::string scenarioFile, journalFile = tempPath("journal.jsonl");
  if (!c.scenario.is_null()) {
    scenarioFile = tempPath("scenario.json");
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before the program starts.
    std::ofstream(scenarioFile) << c.scenario.dump(1);
  }
  Outcome o = runProgram(c.program, args, input, scenarioFile, journalFile, row.value("timeoutSeconds", 20),
                         memoryLimitMB);
  std::vector<json> journal = readJournal(journalFile);
  // Both files go before the first ASSERT, which would return from the test and leave them behind.
  if (!scenarioFile.empty()) fs::remove(scenarioFile);
  fs::remove(journalFile);
  SCOPED_TRACE(c.file + ": " + c.name + "\nstdout: " + o.out + "\nstderr: " + o.err);
  ASSERT_FALSE(o.timedOut) << "the program did not end";

  // Without "exit" any status passes. Standard error is stricter: it must be empty unless the row
  // says otherwise.
  if (row.contains("exit")) {
    EXPECT_EQ(o.status, row["exit"].get<int>());
  }
  if (row.contains("stderrContains")) {
    // For messages that name a temporary file (the simulator's scenario errors).
    EXPECT_NE(o.err.find(bytesOf(row["stderrContains"])), std::string::npos) << o.err;
  } else {
    EXPECT_EQ(o.err, row.contains("stderr") ? bytesOf(row["stderr"]) : "");
  }
  if (row.contains("stdout")) {
    EXPECT_EQ(o.out, bytesOf(row["stdout"]));
  }
  if (row.contains("stdoutPrefix")) {
    // For text meant for a person (a usage text), checked where it begins.
    std::string prefix = bytesOf(row["stdoutPrefix"]);
    EXPECT_EQ(o.out.substr(0, prefix.size()), prefix);
  }
  // Every listed line, the last included, must end in a line feed; an empty list demands empty
  // output.
  if (row.contains("stdoutLines")) {
    std::string want;
    for (auto& l : row["stdoutLines"]) want += bytesOf(l) + "\n";
    EXPECT_EQ(o.out, want);
  }
  if (row.contains("stdoutJson")) {
    // Exactly one line of JSON, compared as a value (the writer picks the key order).
    ASSERT_TRUE(!o.out.empty() && o.out.back() == '\n' && o.out.find('\n') == o.out.size() - 1)
        << "expected exactly one line";
    EXPECT_EQ(json::parse(o.out), row["stdoutJson"]);
  }
  if (row.contains("stdoutJsonLines")) {
    auto lines = splitLines(o.out);
    // Must stop the test on a mismatch, as the loop indexes both lists by the same number.
    ASSERT_EQ(lines.size(), row["stdoutJsonLines"].size());
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(json::parse(lines[i]), row["stdoutJsonLines"][i]) << "line " << i;
  }
  if (row.contains("stdoutMatches")) {
    // Prefix and key checks for lines with a varying part (a time in "ms").
    json got = json::parse(o.out);
    // Keys the row does not list are ignored. A listed key missing from the output reads as null
    // and so fails against any other value.
    for (auto it = row["stdoutMatches"].begin(); it != row["stdoutMatches"].end(); ++it)
      EXPECT_EQ(got[it.key()], it.value()) << it.key();
  }
  // Unless a row lists the journal it expects, nothing may be written,
  // pressed or posted. Timeouts set and parameterized reads are journaled
  // too, but compared only in rows that ask for them: by listing an entry
  // of that op, or the op in "journalOps".
  json want = row.value("journal", json::array());
  std::set<std::string> optIn;
  for (auto& e : want)
    if (e.contains("op")) optIn.insert(e["op"].get<std::string>());
  for (auto& op : row.value("journalOps", json::array())) optIn.insert(op.get<std::string>());
  // Filtered before the count is compared, or a timeout entry nobody asked for would fail the row.
  std::erase_if(journal, [&optIn](const json& e) {
    std::string op = e.value("op", "");
    return (op == "timeout" || op == "param") && !optIn.count(op);
  });
  // Entries are compared pairwise, so their order matters as well as their number.
  ASSERT_EQ(journal.size(), want.size()) << "journal: " << json(journal).dump();
  for (size_t i = 0; i < journal.size(); ++i)
    EXPECT_TRUE(entryMatches(want[i], journal[i]))
        << "journal entry " << i << ": want " << want[i].dump() << " got " << journal[i].dump();
}

// GoogleTest accepts only letters, digits and underscores here and wants unique names. "a-b" and
// "a b" both become "a_b"; the index at the end tells them apart.
std::string caseName(const testing::TestParamInfo<Case>& info) {
  std::string n = info.param.file + "_" + info.param.name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, Scenario, testing::ValuesIn(loadCases()), caseName);
// GoogleTest otherwise reports a parameterized suite without cases as a failure, and loadCases may
// return none.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Scenario);

}  // namespace
