// Word recall, precision and time of tovek-text-recognition against the
// `tesseract` command-line tool, on UI-like text rendered with ImageMagick:
// DejaVu Sans and Sans Mono from 9 to 20 px, dark on light and light on dark;
// the coloured parts of screens (bars, buttons, chips, selections, gradients,
// coloured text) per element kind; then one text-dense 1920 × 1080 screen.
// First, the time and memory of runs on input made to exhaust the program.
//
//   text_recognition_benchmark [--program PATH] [--sizes 9,10,...] [--keep DIR]
//                              [--tool-threads N] [--elements N]
//
// --tool-threads N runs the tool with OMP_THREAD_LIMIT=N (default: as installed);
// --elements N renders N pictures of each element kind (default 8, 0: none).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "coloured_elements.hpp"
#include "hostile_images.hpp"

// POSIX leaves it to the program to declare this; run() copies it for each child.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  // The exit code, or the negated signal number if a signal ended the child: 3 for exit code 3, -9
  // for SIGKILL.
  int status = -1;
  std::string out;
  double seconds = 0;     // wall clock
  double cpuSeconds = 0;  // user + system of the child
};

// Runs `args` (searched on PATH) with standard input from `inputPath` (or
// nothing), extra environment entries `env`, and collects standard output.
Run run(const std::vector<std::string>& args, const std::string& inputPath = "",
        const std::vector<std::string>& env = {}) {
  int out[2];
  // Both ends close on exec, so the child keeps no stray copies of the pipe. The duplicate made on
  // descriptor 1 below does not inherit that flag and stays open as its standard output.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inputPath.empty() ? "/dev/null" : inputPath.c_str(),
                                   O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Messages on standard error are dropped, so they cannot mix with the output that gets scored.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The spawn call wants writable char pointers, so the arguments are copied. The pointers are
  // taken once the vector is complete, and the copies live until the call has returned.
  std::vector<std::string> argStrings = args;
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
  // Added before any pointer is taken, because growing the vector may move its strings. The
  // additions reach the child only and leave this process's environment as it is.
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // Returns an error number instead of setting errno, hence the test against 0 below.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
  Run result;
  char buffer[65536];
  // Reading ends when no process holds the write end any more, which is why the parent closed its
  // own copy first. The output is read before the wait, since a child that fills the pipe would
  // block and never exit.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  // wait4 reports the usage of this one child, so earlier runs do not add to its CPU time.
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  // Includes starting the process and reading its output, for both programs alike.
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                      usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return result;
}

// Splits at white space only, so "dog." and "dog" are different words when scored. Truth and tool
// output both pass through here, which makes their words comparable.
std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Ordinary UI and document text: words, digits and punctuation.
const std::vector<std::string> kLines = {
    "File Edit View Search Terminal Help",
    "The quick brown fox jumps over the lazy dog.",
    "Invoice #4521 due 2024-03-15: total $1,299.95 (incl. 20% VAT)",
    "Settings > Network > Proxy; port 8080, timeout 30s",
    "Open recent files, save changes, or close the window?",
    "Downloaded 37 of 120 items at 4.5 MB/s, 2 minutes left",
    "Error: could not connect to server (code 503). Retry?",
    "Meeting moved to Thursday, 10:30 AM in room B-214",
    "Your password must contain at least 8 characters.",
    "Battery 87% - charging, about 25 minutes until full",
    "Name, email address and phone number are required",
    "Version 3.14.2 was released on June 7th, 2023",
    "Select all, copy, paste, undo and redo from the menu",
    "Temperature: 21.5 C, humidity 48%, wind 12 km/h NW",
    "Click here to read the terms and privacy policy",
    "Page 12 of 340 - zoom 125% - 1,024 words selected",
    "Sort by date modified, size, type or name (A-Z)",
    "Total: 3 files, 14 folders, 2.7 GB free of 256 GB",
    "Hello world! Welcome back, Anna. You have 5 new messages",
    "Search results for \"budget report\" in Documents",
    "Shipping address: 42 Baker Street, London NW1 6XE",
    "Press Ctrl+S to save or Esc to cancel the dialog",
    "Updates are available for 7 applications right now",
    "Last login: Mon Jan 8 09:15:42 from 192.168.1.20",
};

// Sums over the images of one table row. Recall and precision come from the totals, so an image
// with many words weighs more than one with few.
struct Cell {
  std::size_t truth = 0, found = 0, matched = 0;
  double seconds = 0, cpuSeconds = 0;
  int images = 0;
  void add(const std::vector<std::string>& truthWords, const std::vector<std::string>& got,
           const Run& r) {
    // Counts how often each true word may still be matched, so order does not matter but repeats
    // do: for the truth "to the to", the output "to to to" matches twice.
    std::map<std::string, int> left;
    for (const auto& w : truthWords) ++left[w];
    for (const auto& w : got) {
      // Uses find, so that words which were never drawn are not added to the map.
      auto it = left.find(w);
      if (it != left.end() && it->second > 0) {
        --it->second;
        ++matched;
      }
    }
    truth += truthWords.size();
    found += got.size();
    seconds += r.seconds;
    cpuSeconds += r.cpuSeconds;
    ++images;
  }
  // The share of true words that were found: 190 matched of 200 is 95 %. Precision divides by the
  // words reported instead, and both give 0 when there is nothing to divide by.
  double recall() const { return truth ? 100.0 * matched / truth : 0; }
  double precision() const { return found ? 100.0 * matched / found : 0; }
  double perImage() const { return images ? seconds / images : 0; }
  double cpuPerImage() const { return images ? cpuSeconds / images : 0; }
};

// Stops at the end of kLines, so a count that reaches too far gives a shorter text. Lines are
// parted by a newline, with none at the end.
std::string joinLines(std::size_t first, std::size_t count) {
  std::string text;
  for (std::size_t i = first; i < first + count && i < kLines.size(); ++i) {
    if (!text.empty()) text += '\n';
    text += kLines[i];
  }
  return text;
}

void render(const std::string& text, const std::string& font, int px, bool lightOnDark,
            const std::string& path) {
  const std::string ground = lightOnDark ? "#1e1e1e" : "#ffffff";
  const std::string ink = lightOnDark ? "#d4d4d4" : "#1f1f1f";
  // Colours, font and size precede label: because ImageMagick applies them to what it reads next,
  // and label: sizes the picture to the text. The border comes after, as it works on the finished
  // picture. PNG24: asks for plain RGB output.
  const Run r = run({"convert", "-density", "72", "-background", ground, "-fill", ink, "-font",
                     font, "-pointsize", std::to_string(px), "label:" + text, "-bordercolor",
                     ground, "-border", "16", "-depth", "8", "PNG24:" + path});
  if (r.status != 0) throw std::runtime_error("convert failed for " + path);
}

// A text-dense 1920 × 1080 screen: a light editor pane of 13 px lines, a dark
// side bar, a title bar and a status bar.
std::vector<std::string> renderScreen(const std::string& path) {
  std::vector<std::string> truth;
  std::vector<std::string> args = {"convert", "-size", "1920x1080", "xc:#ffffff",
                                   "-density", "72", "-font", "DejaVu-Sans"};
  // Adds a line to the drawing arguments and its words to the truth in one step, so the two stay
  // in agreement. y is the baseline of the text.
  auto text = [&](int x, int y, int px, const std::string& ink, const std::string& line) {
    args.insert(args.end(), {"-pointsize", std::to_string(px), "-fill", ink, "-annotate",
                             "+" + std::to_string(x) + "+" + std::to_string(y), line});
    for (auto& w : splitWords(line)) truth.push_back(w);
  };
  // The panels are painted before any text, which they would otherwise cover. Corners are
  // inclusive, so rows 0 to 34 make a title bar 35 px high.
  args.insert(args.end(), {"-fill", "#252526", "-draw", "rectangle 0,0 1919,34", "-draw",
                           "rectangle 0,35 359,1049", "-fill", "#007acc", "-draw",
                           "rectangle 0,1050 1919,1079"});
  text(12, 23, 14, "#cccccc", "Project Explorer - notes.txt - Editor");
  // Steps of 7 through the 24 lines visit each one before repeating. The last baseline is 62 + 39
  // * 24 = 998, above the status bar at 1050.
  for (int i = 0; i < 40; ++i) text(16, 62 + i * 24, 13, "#cccccc", kLines[(i * 7) % kLines.size()]);
  for (int col = 0; col < 2; ++col) {
    for (int i = 0; i < 55; ++i) {
      text(380 + col * 780, 56 + i * 18, 13, "#1f1f1f",
           kLines[(i + col * 11) % kLines.size()]);
    }
  }
  text(12, 1071, 12, "#ffffff", "Ln 42, Col 7 Spaces: 4 UTF-8 LF Plain Text");
  args.push_back("PNG24:" + path);
  if (run(args).status != 0) throw std::runtime_error("convert failed for the screen");
  return truth;
}

// A failed run gives no words but is still scored, so it lowers recall instead of dropping out.
// Output that is not valid JSON, or lacks "words", throws and ends the benchmark.
std::vector<std::string> ourWords(const Run& r) {
  std::vector<std::string> words;
  if (r.status != 0) {
    std::fprintf(stderr, "tovek-text-recognition failed with status %d\n", r.status);
    return words;
  }
  const nlohmann::json document = nlohmann::json::parse(r.out);
  for (const auto& w : document.at("words")) {
    words.push_back(w.at("text").get<std::string>());
  }
  return words;
}

// Time and peak memory of the program on input made to exhaust it; each run
// should end at once with its refusal.
void hostileInputs(const std::string& program, const fs::path& dir) {
  using namespace tovek::recognition::testing;
  const std::vector<std::pair<std::string, std::string>> bombs{
      {"SVG 11000 x 11000 under a wide blur", blurredSvg()},
      {"one-bit PNG 11584 x 11584", blackPng(11584, 11584, 1)},
      {"PNG 32768 x 2048", blackPng(32768, 2048, 8)},
  };
  std::printf("\nhostile input: exit status, wall time, peak memory of the run\n");
  // Through time(1): a child spawned from here would count this process's
  // memory as its own, since it shares it until its exec.
  const fs::path peak = dir / "peak";
  auto measure = [&](const std::string& what, const fs::path& input) {
    // The peak goes to a file through -o, because run() discards standard error and keeps standard
    // output for the program. time passes on the exit status of the program it ran.
    const Run r = run({"time", "-f", "%M", "-o", peak.string(), program, "--stdin"}, input.string());
    // The last line; a line about a non-zero exit status may come first.
    std::ifstream lines(peak);
    std::string line, last;
    while (std::getline(lines, line)) last = line;
    // %M is in KiB and the table in units of 10^6 bytes: 100000 KiB print as 102.4 MB. An empty
    // file counts as 0.
    const double kib = last.empty() ? 0 : std::stod(last);
    std::printf("  %-40s %3d %7.2f s %7.1f MB\n", what.c_str(), r.status, r.seconds, kib * 1024 / 1e6);
  };
  for (const auto& [what, bytes] : bombs) {
    const fs::path path = dir / "bomb";
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the program reads them. Opening it again truncates, so nothing of a longer earlier input
    // remains.
    std::ofstream(path, std::ios::binary) << bytes;
    measure(what, path);
  }
  // Sparse: 2 GB of zeros that take no disk.
  const fs::path zeros = dir / "zeros";
  // resize_file needs an existing file, so an empty one is created first.
  std::ofstream(zeros).close();
  // The shift is done in uintmax_t because 2 << 30 does not fit a 32-bit int.
  fs::resize_file(zeros, std::uintmax_t{2} << 30);
  measure("2 GB of zeros on standard input", zeros);
  fs::remove(zeros);
  // Shows these results before the long recognition runs, even when the output goes to a file.
  std::fflush(stdout);
}

// The coloured element set, one row per kind and the whole set, with the
// ratio of our time to the tool's on the same pictures.
void colouredElements(const std::string& program, const std::vector<std::string>& toolEnv,
                      const fs::path& dir, bool keep, int perKind) {
  std::printf("\ncoloured elements, %d pictures a kind (10-16 px, DejaVu, Liberation, Noto):\n",
              perKind);
  std::printf("%-22s %6s | %8s %9s %7s | %8s %9s %7s | %6s\n", "kind", "words", "recall",
              "precision", "s/img", "recall", "precision", "s/img", "time");
  std::printf("%-22s %6s | %-27s | %-27s | %6s\n", "", "", "tovek-text-recognition",
              "tesseract tool", "ratio");
  // For each kind, our results first and the tool's second.
  std::map<std::string, std::pair<Cell, Cell>> cells;
  // Summed over all pictures, not averaged over the rows, so kinds with more words weigh more
  // here.
  Cell allOurs, allTool;
  int n = 0;
  for (const auto& picture : tovek::benchmarks::colouredElementPictures(kLines, perKind)) {
    const std::string path = (dir / ("element-" + std::to_string(n++) + ".png")).string();
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), picture.convert.begin(), picture.convert.end());
    args.push_back("PNG24:" + path);
    if (run(args).status != 0) throw std::runtime_error("convert failed for " + path);
    // With --keep, a text file beside each picture holds its kind and description and then one
    // true word per line.
    if (keep) {
      std::ofstream words(path + ".txt");
      words << picture.kind << ": " << picture.description << '\n';
      for (const auto& w : picture.truth) words << w << '\n';
    }
    // The first picture of a kind creates its pair of zeroed cells.
    auto& [ours, tool] = cells[picture.kind];
    const Run a = run({program, "--stdin"}, path);
    const auto got = ourWords(a);
    ours.add(picture.truth, got, a);
    allOurs.add(picture.truth, got, a);
    // The extra environment goes to the tool alone; our program runs with the inherited one.
    const Run b = run({"tesseract", path, "stdout"}, "", toolEnv);
    tool.add(picture.truth, splitWords(b.out), b);
    allTool.add(picture.truth, splitWords(b.out), b);
  }
  // The last column is our time divided by the tool's: 0.5 s against 2 s prints 0.25, and below 1
  // means ours is faster. It prints 0 if the tool has no measured time.
  auto row = [](const std::string& name, const Cell& ours, const Cell& tool) {
    std::printf("%-22s %6zu | %7.1f%% %8.1f%% %7.2f | %7.1f%% %8.1f%% %7.2f | %6.2f\n",
                name.c_str(), ours.truth, ours.recall(), ours.precision(), ours.perImage(),
                tool.recall(), tool.precision(), tool.perImage(),
                tool.perImage() > 0 ? ours.perImage() / tool.perImage() : 0);
  };
  // Follows the order of elementKinds, as the map itself would sort the rows by name.
  for (const auto& kind : tovek::benchmarks::elementKinds()) {
    row(kind, cells[kind].first, cells[kind].second);
  }
  row("all coloured elements", allOurs, allTool);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // The path is set when the benchmark is built, and --program replaces it.
  std::string program = TOVEK_TEXT_RECOGNITION_PROGRAM;
  std::vector<int> sizes = {9, 10, 11, 12, 13, 14, 16, 18, 20};
  std::optional<std::string> keep;
  std::vector<std::string> toolEnv;
  int elementsPerKind = 8;
  // Options come in pairs of name and value, and the bound keeps argv[i + 1] within the arguments.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--program") {
      program = value;
    } else if (option == "--keep") {
      keep = value;
    } else if (option == "--tool-threads") {
      toolEnv.push_back("OMP_THREAD_LIMIT=" + value);
    } else if (option == "--elements") {
      elementsPerKind = std::stoi(value);
    } else if (option == "--sizes") {
      // A given list replaces the default sizes instead of adding to them: "9,12" measures just
      // those two.
      sizes.clear();
      std::istringstream in(value);
      for (std::string s; std::getline(in, s, ',');) sizes.push_back(std::stoi(s));
    } else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 2;
    }
  }
  // Without --keep the process id in the name keeps simultaneous runs apart, and the directory is
  // deleted at the end. A directory given with --keep stays.
  const fs::path dir = keep ? fs::path(*keep) : fs::temp_directory_path() / ("tovek-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  std::printf("program: %s\ntool: tesseract (%s)\n", program.c_str(),
              toolEnv.empty() ? "as installed" : toolEnv[0].c_str());
  hostileInputs(program, dir);
  std::printf("\n");
  std::printf("%4s %-13s %6s | %8s %9s %7s %7s | %8s %9s %7s %7s\n", "px", "polarity", "words",
              "recall", "precision", "s/img", "cpu s", "recall", "precision", "s/img", "cpu s");
  std::printf("%4s %-13s %6s | %-35s | %-35s\n", "", "", "", "tovek-text-recognition",
              "tesseract tool");
  // Half of the 24 lines, so each font gives two pictures and a table row sums up four.
  const std::size_t perImage = 12;
  for (const int px : sizes) {
    for (const bool dark : {false, true}) {
      // Fresh cells for each size and polarity; both fonts are counted into the same row.
      Cell ours, tool;
      int n = 0;
      for (const std::string font : {"DejaVu-Sans", "DejaVu-Sans-Mono"}) {
        for (std::size_t first = 0; first < kLines.size(); first += perImage) {
          const std::string text = joinLines(first, perImage);
          const std::string path =
              (dir / ("text-" + std::to_string(px) + (dark ? "-dark-" : "-light-") +
                      std::to_string(n++) + ".png")).string();
          render(text, font, px, dark, path);
          if (keep) std::ofstream(path + ".txt") << text << '\n';
          const auto truth = splitWords(text);
          const Run a = run({program, "--stdin"}, path);
          ours.add(truth, ourWords(a), a);
          const Run b = run({"tesseract", path, "stdout"}, "", toolEnv);
          tool.add(truth, splitWords(b.out), b);
        }
      }
      std::printf("%4d %-13s %6zu | %7.1f%% %8.1f%% %7.2f %7.2f | %7.1f%% %8.1f%% %7.2f %7.2f\n",
                  px, dark ? "light on dark" : "dark on light", ours.truth, ours.recall(),
                  ours.precision(), ours.perImage(), ours.cpuPerImage(), tool.recall(),
                  tool.precision(), tool.perImage(), tool.cpuPerImage());
      // Each row appears as soon as it is measured, not at the end of a long run.
      std::fflush(stdout);
    }
  }

  if (elementsPerKind > 0) colouredElements(program, toolEnv, dir, keep.has_value(), elementsPerKind);

  const std::string screen = (dir / "screen-1920x1080.png").string();
  const auto truth = renderScreen(screen);
  if (keep) {
    std::ofstream words(screen + ".txt");
    for (const auto& w : truth) words << w << '\n';
  }
  Cell ours, tool;
  // The same picture is read three times and its words are counted each time, so recall and
  // precision cover all three runs and perImage gives the mean time. The word count printed below
  // is that of a single run.
  for (int i = 0; i < 3; ++i) {
    const Run a = run({program, "--stdin"}, screen);
    ours.add(truth, ourWords(a), a);
    const Run b = run({"tesseract", screen, "stdout"}, "", toolEnv);
    tool.add(truth, splitWords(b.out), b);
  }
  std::printf("\ntext-dense 1920x1080 screen, %zu words, mean of 3 runs:\n", truth.size());
  std::printf("  tovek-text-recognition: recall %.1f%%, precision %.1f%%, %.2f s (cpu %.2f s)\n",
              ours.recall(), ours.precision(), ours.perImage(), ours.cpuPerImage());
  std::printf("  tesseract tool:         recall %.1f%%, precision %.1f%%, %.2f s (cpu %.2f s)\n",
              tool.recall(), tool.precision(), tool.perImage(), tool.cpuPerImage());
  // Reached only when all went well: an exception on the way leaves the temporary files in place.
  if (!keep) fs::remove_all(dir);
  return 0;
}
