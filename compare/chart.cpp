#include "compare/chart.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "console/signals.h"
#include "data/output_file.h"

extern char** environ;

std::string gnuplotQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A line end would end the command; it has no place in a path or title.
    if (c == '\n' || c == '\r') c = ' ';
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string chartScript(const ChartRequest& request) {
  std::string names;
  for (const std::string& design : request.designs) names += (names.empty() ? "" : " ") + design;
  const int speedUpColumn = request.overSerial ? 7 : 8;
  std::ostringstream s;
  s << "datafile = " << gnuplotQuote(request.summaryCsv.string()) << "\n"
    << "designs = " << gnuplotQuote(names) << "\n"
    << "heading = " << gnuplotQuote(request.title) << "\n"
    << "set datafile separator ','\n"
    // The columns of summary.csv: 1 design, 2 threads, 3 median, 4 min,
    // 5 max, 6 layout, 7 speed-up over serial, 8 over one thread.
    << "pick(column) = strcol(1) eq word(designs, i) ? column : NaN\n"
    << "set xrange [0.5:" << request.maxThreads << ".5]\n"
    << "set xtics 1\nset mxtics 1\nset logscale y 10\n"
    << "set grid xtics ytics mytics lc rgb '#dddddd'\n"
    << "set key below horizontal\n"
    // One colour per design, the same in both panels.
    << "set linetype 1 lc rgb '#1f77b4'\nset linetype 2 lc rgb '#d62728'\n"
    << "set linetype 3 lc rgb '#ff7f0e'\nset linetype 4 lc rgb '#9467bd'\n"
    << "set linetype 5 lc rgb '#17becf'\nset linetype 6 lc rgb '#8c564b'\n"
    << "set linetype 7 lc rgb '#e377c2'\nset linetype 8 lc rgb '#7f7f7f'\n"
    << "set linetype cycle 8\n"
    << "set samples 200\n"
    // The times panel gets its range from the data: with one point gnuplot
    // would otherwise warn about an empty range.
    << "stats datafile using 4 skip 1 nooutput\nlowest = STATS_min\n"
    << "stats datafile using 5 skip 1 nooutput\nhighest = STATS_max\n"
    << "lowest = lowest > 0 ? lowest : 1e-9\nhighest = highest > lowest ? highest : lowest\n"
    << "do for [target in 'png svg'] {\n"
    << "  if (target eq 'png') {\n"
    << "    set terminal pngcairo size 1400,620 noenhanced font 'DejaVu Sans,11'\n"
    << "    set output " << gnuplotQuote(request.png.string()) << "\n"
    << "  } else {\n"
    << "    set terminal svg size 1400,620 noenhanced font 'DejaVu Sans,11' background rgb "
       "'white'\n"
    << "    set output " << gnuplotQuote(request.svg.string()) << "\n"
    << "  }\n"
    << "  set multiplot layout 1,2 title heading\n"
    << "  set title "
    << (request.overSerial ? "'speed-up over the serial miner (log scale)'"
                           : "'speed-up over the same design on 1 thread (log scale)'")
    << "\n"
    << "  set key\n  set xlabel 'threads' offset 0,0.5\n  set ylabel 'speed-up'\n"
    << "  set autoscale y\n"
    << "  plot x with lines lc rgb '#2ca02c' dt 2 lw 1.5 title 'ideal (y = threads)', \\\n"
    << "       1 with lines lc rgb '#555555' dt 4 title 'the serial miner (1)', \\\n"
    << "       for [i = 1:words(designs)] datafile using 2:(pick($" << speedUpColumn
    << ")) skip 1 with linespoints lt i lw 2 pt 7 ps 1.1 title word(designs, i)\n"
    // The designs keep their colours; one key under the first panel is enough.
    << "  unset key\n"
    << "  set title 'median mining time, min to max (log scale; colours as on the left)'\n"
    << "  set ylabel 'seconds'\n"
    << "  set yrange [lowest / 2 : highest * 2]\n"
    << "  plot for [i = 1:words(designs)] datafile using 2:(pick($3)):4:5 skip 1 "
       "with yerrorlines lt i lw 2 pt 7 ps 1.1 title word(designs, i)\n"
    << "  unset multiplot\n"
    << "  set output\n"
    << "}\n";
  return s.str();
}

std::string findInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::istringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty entry is the working folder.
    const std::filesystem::path candidate =
        std::filesystem::path(folder.empty() ? std::string_view(".") : std::string_view(folder)) /
        program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

std::string refuseForGnuplot(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (!path.is_absolute()) {
    return "\"" + text + "\" is not an absolute path, which gnuplot could read as a command";
  }
  if (text.find_first_of("\n\r") != std::string::npos) {
    return "\"" + text + "\" holds a line end, which would end a gnuplot command";
  }
  return {};
}

namespace {

// Runs gnuplot with `script` on its standard input. Empty on success.
std::string runGnuplot(const std::string& gnuplot, const std::string& script) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return std::string("cannot start gnuplot: ") + std::strerror(errno);
  // The script goes to gnuplot's standard input; its output to our standard
  // error, so that standard output stays the table.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  char* argv[] = {const_cast<char*>(gnuplot.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, gnuplot.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[0]);
  if (spawned != 0) {
    close(pipeEnds[1]);
    return "cannot start " + gnuplot + ": " + std::strerror(spawned);
  }

  {
    // A gnuplot that ends early must not end this program with SIGPIPE.
    const BrokenPipesReported reported;
    std::size_t written = 0;
    while (written < script.size()) {
      const ssize_t n = write(pipeEnds[1], script.data() + written, script.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    close(pipeEnds[1]);
  }

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "gnuplot failed, so there is no new chart";
  }
  return {};
}

}  // namespace

ChartResult drawChart(const ChartRequest& request) {
  ChartResult result;
  for (const std::filesystem::path& path : {request.summaryCsv, request.png, request.svg}) {
    result.problem = refuseForGnuplot(path);
    if (!result.problem.empty()) return result;
  }
  const std::string gnuplot = findInPath("gnuplot");
  if (gnuplot.empty()) {
    result.gnuplotMissing = true;
    result.problem =
        "gnuplot is not installed, so there is no chart; `make compare` installs it "
        "(gnuplot-nox), or run: sudo apt-get install --no-install-recommends gnuplot-nox";
    return result;
  }
  // gnuplot writes into temporary files beside the charts (absolute too, as
  // they are named after them), and only a finished chart replaces one.
  OutputFile png;
  OutputFile svg;
  std::string error;
  if (!png.open(request.png.string(), error, PathOwner::kProgram) ||
      !svg.open(request.svg.string(), error, PathOwner::kProgram)) {
    result.problem = error;
    return result;
  }
  ChartRequest drawing = request;
  drawing.png = png.temporaryPath();
  drawing.svg = svg.temporaryPath();
  result.problem = runGnuplot(gnuplot, chartScript(drawing));
  if (!result.problem.empty()) return result;
  if (!png.commit(error) || !svg.commit(error)) {
    result.problem = error;
    return result;
  }
  result.drawn = true;
  return result;
}
