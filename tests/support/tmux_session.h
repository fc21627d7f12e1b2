// A real terminal for the end-to-end tests: a detached 80x25 tmux session on a server of its
// own, with the pane read back as text, as cells with their colours, and its cursor state.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace kroma::testing_support {

/// One screen cell as the pane shows it: the glyph (a code point) and its colours as console
/// colour numbers 0..15, -1 where the terminal's default stands.
struct PaneCell {
  char32_t glyph = U' ';
  int foreground = -1;
  int background = -1;
};
using PaneRow = std::vector<PaneCell>;

inline std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class TmuxSession {
 public:
  /// Starts `command` through sh in `directory`, on a terminal of 80 columns and 25 rows, or
  /// of the size given.
  TmuxSession(const std::string& directory, const std::string& command, int columns = 80,
              int rows = 25)
      : columns_(columns), rows_(rows) {
    static std::atomic<int> counter{0};
    socket_ = "kroma-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    shellOutput(tmux() + " -f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
                std::to_string(rows) + " -c " + shellQuoted(directory) + " " +
                shellQuoted(command));
  }
  ~TmuxSession() { shellOutput(tmux() + " kill-server 2>/dev/null"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  /// The pane as lines of text (UTF-8), one per row.
  std::vector<std::string> lines() const {
    std::vector<std::string> rows;
    std::istringstream in(shellOutput(tmux() + " capture-pane -p"));
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    rows.resize(static_cast<std::size_t>(rows_));
    return rows;
  }

  /// The pane as cells, one row of cells for each of its rows.
  std::vector<PaneRow> cells() const {
    std::vector<PaneRow> rows = parseCells(shellOutput(tmux() + " capture-pane -p -e"));
    rows.resize(static_cast<std::size_t>(rows_));
    for (PaneRow& row : rows) row.resize(static_cast<std::size_t>(columns_));
    return rows;
  }

  /// "x y visible" of the cursor, x and y from 0.
  std::string cursor() const {
    std::string state =
        shellOutput(tmux() + " display -p '#{cursor_x} #{cursor_y} #{cursor_flag}'");
    while (!state.empty() && state.back() == '\n') state.pop_back();
    return state;
  }

  void sendKeys(const std::string& keys) const { shellOutput(tmux() + " send-keys " + keys); }

  /// Writes `bytes` to the pane's terminal, as another program on it would (a shell's message).
  void writeToTerminal(const std::string& bytes) const {
    shellOutput("printf '%s' " + shellQuoted(bytes) + " > " + shellQuoted(paneTty()));
  }

  /// The input settings of the pane's terminal, as `stty -a` lists them.
  std::string terminalSettings() const {
    return shellOutput("stty -a < " + shellQuoted(paneTty()));
  }

  /// The path of the pane's terminal, for a program the test starts on it itself.
  std::string paneTty() const {
    std::string tty = shellOutput(tmux() + " display -p '#{pane_tty}'");
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    return tty;
  }

  /// Polls the pane until `ready` holds or a generous limit passes; true when it held.
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& ready) const {
    for (int attempt = 0; attempt < 600; ++attempt) {
      if (ready(lines())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string tmux() const { return "tmux -L " + socket_; }

  std::string socket_;
  int columns_;
  int rows_;

  static int consoleColor(int ansi) {
    static constexpr int kFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kFromAnsi[ansi];
  }

  static std::vector<PaneRow> parseCells(const std::string& capture) {
    std::vector<PaneRow> rows(1);
    int base = -1, background = -1;
    bool bold = false, bright = false;
    for (std::size_t at = 0; at < capture.size();) {
      unsigned char byte = static_cast<unsigned char>(capture[at]);
      if (byte == '\n') {
        rows.emplace_back();
        ++at;
      } else if (byte == 0x1b && at + 1 < capture.size() && capture[at + 1] == '[') {
        std::size_t end = capture.find_first_of("ABCDEFGHJKSTfmhlsu", at + 2);
        if (end == std::string::npos) break;
        if (capture[end] == 'm') {
          std::istringstream params(capture.substr(at + 2, end - at - 2));
          std::string param;
          bool any = false;
          while (std::getline(params, param, ';')) {
            any = true;
            int n = param.empty() ? 0 : std::stoi(param);
            if (n == 0) {
              base = background = -1;
              bold = bright = false;
            } else if (n == 1) {
              bold = true;
            } else if (n == 22) {
              bold = false;
            } else if (n >= 30 && n <= 37) {
              base = n - 30;
              bright = false;
            } else if (n >= 90 && n <= 97) {
              base = n - 90;
              bright = true;
            } else if (n == 39) {
              base = -1;
            } else if (n >= 40 && n <= 47) {
              background = consoleColor(n - 40);
            } else if (n == 49) {
              background = -1;
            }
          }
          if (!any) base = background = -1, bold = bright = false;
        }
        at = end + 1;
      } else {
        char32_t glyph = byte;
        int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        if (extra > 0) glyph = byte & (0x3F >> extra);
        for (int k = 1; k <= extra && at + static_cast<std::size_t>(k) < capture.size(); ++k)
          glyph = glyph << 6 |
                  (static_cast<unsigned char>(capture[at + static_cast<std::size_t>(k)]) & 0x3F);
        at += static_cast<std::size_t>(extra) + 1;
        int foreground =
            base < 0 ? (bold ? -2 : -1) : consoleColor(base) + (bold || bright ? 8 : 0);
        rows.back().push_back(PaneCell{glyph, foreground, background});
      }
    }
    return rows;
  }
};

}  // namespace kroma::testing_support
