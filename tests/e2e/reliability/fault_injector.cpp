// A test-only shared library, loaded into kroma with LD_PRELOAD, that makes chosen platform
// calls fail. KROMA_FAULT holds rules separated by commas, each "call:suffix:n:kind":
//   call    read, write, close, ftruncate, open, rename, or new (the throwing operator new)
//   suffix  the call is counted only on a descriptor whose path ends with it (for open: on a
//           path, as given, that ends with it, and "O_TMPFILE" counts the opens of files
//           without a name; for rename: on a first path that ends with it;
//           for new: only once a file whose path ends with it has been opened)
//   n       the n-th counted call fails; "n+" makes it and every later one fail
//   kind    short (write only: half the bytes are written and that count returned), an errno
//           name: EIO, ENOSPC, EACCES, EDQUOT, EROFS, EOPNOTSUPP, EBUSY (new throws
//           std::bad_alloc), or a signal name: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSTOP; for
//           close and rename the call then succeeds and the process sends itself that signal
//           just after it; for read and write the process sends it inside the call just before
//           the system call itself, which is then made as asked (it may wait: the signal has
//           been handled by then)
// Every other call goes straight to the C library.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

struct Rule {
  std::string call;
  std::string suffix;
  long nth = 0;
  bool onward = false;
  bool shortWrite = false;
  int error = 0;
  int signal = 0;  // sent just after the call, which succeeds
  long seen = 0;
  bool armed = false;  // new: its file has been opened
};

int signalNamed(const std::string& name) {
  if (name == "SIGINT") return SIGINT;
  if (name == "SIGTERM") return SIGTERM;
  if (name == "SIGHUP") return SIGHUP;
  if (name == "SIGQUIT") return SIGQUIT;
  if (name == "SIGSTOP") return SIGSTOP;
  return 0;
}

int errorNamed(const std::string& name) {
  if (name == "EIO") return EIO;
  if (name == "ENOSPC") return ENOSPC;
  if (name == "EACCES") return EACCES;
  if (name == "EDQUOT") return EDQUOT;
  if (name == "EROFS") return EROFS;
  if (name == "EOPNOTSUPP") return EOPNOTSUPP;
  if (name == "EBUSY") return EBUSY;
  return EIO;
}

std::vector<Rule> parseRules() {
  std::vector<Rule> rules;
  const char* text = std::getenv("KROMA_FAULT");
  if (text == nullptr) return rules;
  std::string all(text);
  for (std::size_t start = 0; start <= all.size();) {
    std::size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    std::string item = all.substr(start, end - start);
    start = end + 1;
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
      std::size_t colon = item.find(':', at);
      parts.push_back(item.substr(at, colon == std::string::npos ? colon : colon - at));
      if (colon == std::string::npos) break;
      at = colon + 1;
    }
    if (parts.size() != 4) continue;
    Rule rule;
    rule.call = parts[0];
    rule.suffix = parts[1];
    rule.onward = !parts[2].empty() && parts[2].back() == '+';
    rule.nth = std::strtol(parts[2].c_str(), nullptr, 10);
    rule.shortWrite = parts[3] == "short";
    rule.error = errorNamed(parts[3]);
    rule.signal = signalNamed(parts[3]);
    rules.push_back(rule);
  }
  return rules;
}

std::vector<Rule>& rules() {
  static std::vector<Rule>* parsed = new std::vector<Rule>(parseRules());
  return *parsed;
}

bool endsWith(std::string_view name, const std::string& suffix) {
  return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

bool pathEndsWith(int fd, const std::string& suffix) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length < 0) return false;
  return endsWith(std::string_view(path, static_cast<std::size_t>(length)), suffix);
}

/// The rule that makes this call fail, or null; `onThis` tells whether a rule's suffix matches.
template <typename Matches>
Rule* faultWhere(const char* call, Matches onThis) {
  for (Rule& rule : rules()) {
    if (rule.call != call || !onThis(rule.suffix)) continue;
    ++rule.seen;
    if (rule.seen == rule.nth || (rule.onward && rule.seen > rule.nth)) return &rule;
  }
  return nullptr;
}

Rule* faultFor(const char* call, int fd) {
  return faultWhere(call, [fd](const std::string& suffix) { return pathEndsWith(fd, suffix); });
}

// Set once a rule for new is armed. Until then operator new never looks at the rules, whose
// first use allocates.
bool gNewArmed = false;

/// Arms the rules for new whose file `fd` is.
void noteOpened(int fd) {
  if (fd < 0) return;
  for (Rule& rule : rules()) {
    if (rule.call != "new" || rule.armed || !pathEndsWith(fd, rule.suffix)) continue;
    rule.armed = true;
    gNewArmed = true;
  }
}

bool newShouldFail() {
  if (!gNewArmed) return false;
  for (Rule& rule : rules()) {
    if (rule.call != "new" || !rule.armed) continue;
    ++rule.seen;
    if (rule.seen == rule.nth || (rule.onward && rule.seen > rule.nth)) return true;
  }
  return false;
}

/// open(2) through the C library unless a rule makes it fail.
template <typename Real>
int openUnlessFaulty(Real real, const char* path, int flags, mode_t mode) {
  if (Rule* rule = faultWhere("open", [path, flags](const std::string& suffix) {
        if (suffix == "O_TMPFILE") return (flags & O_TMPFILE) == O_TMPFILE;
        return path != nullptr && endsWith(path, suffix);
      })) {
    errno = rule->error;
    return -1;
  }
  const int fd = real(path, flags, mode);
  noteOpened(fd);
  return fd;
}

bool takesMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The allocations go on to the operator new that comes next (the C++ library's, or a
// sanitizer's), so what they give back is freed where it would have been.
void* operator new(std::size_t size) {
  static auto real = next<void* (*)(std::size_t)>("_Znwm");
  if (newShouldFail()) throw std::bad_alloc();
  return real(size);
}

extern "C" {

ssize_t write(int fd, const void* bytes, size_t size) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (Rule* rule = faultFor("write", fd)) {
    if (rule->signal != 0) {
      raise(rule->signal);
      return real(fd, bytes, size);
    }
    if (!rule->shortWrite) {
      errno = rule->error;
      return -1;
    }
    return real(fd, bytes, size / 2);
  }
  return real(fd, bytes, size);
}

ssize_t read(int fd, void* buffer, size_t size) {
  static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  if (Rule* rule = faultFor("read", fd)) {
    if (rule->signal != 0) {
      raise(rule->signal);
      return real(fd, buffer, size);
    }
    errno = rule->error;
    return -1;
  }
  return real(fd, buffer, size);
}

int close(int fd) {
  static auto real = next<int (*)(int)>("close");
  if (Rule* rule = faultFor("close", fd)) {
    const int result = real(fd);  // the descriptor is gone either way, as on Linux
    if (rule->signal != 0) {
      raise(rule->signal);
      return result;
    }
    errno = rule->error;
    return -1;
  }
  return real(fd);
}

int rename(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("rename");
  Rule* rule = faultWhere("rename", [from](const std::string& suffix) {
    return from != nullptr && endsWith(from, suffix);
  });
  if (rule != nullptr && rule->signal == 0) {
    errno = rule->error;
    return -1;
  }
  const int result = real(from, to);
  if (rule != nullptr) raise(rule->signal);
  return result;
}

int open(const char* path, int flags, ...) {
  static auto real = next<int (*)(const char*, int, ...)>("open");
  mode_t mode = 0;
  if (takesMode(flags)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, unsigned));
    va_end(arguments);
  }
  return openUnlessFaulty(real, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  static auto real = next<int (*)(const char*, int, ...)>("open64");
  mode_t mode = 0;
  if (takesMode(flags)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, unsigned));
    va_end(arguments);
  }
  return openUnlessFaulty(real, path, flags, mode);
}

int ftruncate(int fd, off_t length) {
  static auto real = next<int (*)(int, off_t)>("ftruncate");
  if (Rule* rule = faultFor("ftruncate", fd)) {
    errno = rule->error;
    return -1;
  }
  return real(fd, length);
}

}  // extern "C"
