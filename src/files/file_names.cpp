#include "files/file_names.h"

#include <array>
#include <cerrno>
#include <climits>
#include <optional>
#include <vector>

#include "base/error.h"

namespace kroma {
namespace {

char foldLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when a and b are equal once a..z are taken as A..Z.
bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldLetter(a[i]) != foldLetter(b[i])) return false;
  return true;
}

struct DeviceEntry {
  std::string_view name;
  Device device;
  int unit;
};

constexpr std::array<DeviceEntry, 9> kDevices{{
    {"KYBD", Device::kKeyboard, 0},
    {"SCRN", Device::kScreen, 0},
    {"CONS", Device::kConsole, 0},
    {"COM1", Device::kSerial, 1},
    {"COM2", Device::kSerial, 2},
    {"LPT1", Device::kPrinter, 1},
    {"LPT2", Device::kPrinter, 2},
    {"LPT3", Device::kPrinter, 3},
    {"PIPE", Device::kPipe, 0},
}};

// The entry of `directory` spelled exactly as `component`, else its first entry in byte order
// that differs only in letter case; empty when there is none. `kind` is what the entry is (a
// symbolic link is kOther) when the exact spelling found it; otherwise it is left as it was.
std::string findEntry(FileAccess& files, const std::string& directory, std::string_view component,
                      std::optional<FileKind>& kind) {
  FileStatus status;
  if (files.status(childPath(directory, component).c_str(), status, false) == 0) {
    kind = status.kind;
    return std::string(component);
  }
  std::vector<std::string> names;
  if (!files.listDirectory(directory.c_str(), names)) return {};
  std::string best;
  for (const std::string& entry : names)
    if (sameLetters(entry, component) && (best.empty() || entry < best)) best = entry;
  return best;
}

// Calls `take` with each non-empty piece between the slashes of `path`.
template <typename Take>
void forEachPiece(std::string_view path, Take&& take) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) take(path.substr(start, slash - start));
    start = slash + 1;
  }
}

// The path of a name as it is walked one component at a time from "/" or the current directory.
// Each component is looked up (its stored spelling found) when the next one is met, and the last
// one at the end when asked; after a component that does not exist nothing more is looked up.
// ".." is the parent of the directory actually reached: it drops a component known to be a
// directory that is no link, and otherwise first puts the path in place of the real path of the
// directory reached (every link followed), as the kernel does.
class PathWalk {
 public:
  explicit PathWalk(FileAccess& files) : files_(files) {}

  /// Starts from `path`, an absolute path whose components are all directories and no links.
  void startAt(std::string_view path) {
    path_.clear();
    components_.clear();
    forEachPiece(path, [&](std::string_view piece) { add(piece, FileKind::kDirectory); });
  }

  /// One component of the name: "." is dropped, ".." climbs, any other is added.
  void step(std::string_view piece) {
    if (piece == ".") return;
    lookUpPending();
    if (piece == "..") return climb();
    add(piece, std::nullopt);
    pending_ = true;
  }

  void finish(LastComponent last) {
    if (last == LastComponent::kAnyCase) lookUpPending();
  }

  ResolvedName resolved() const {
    ResolvedName name;
    name.path = path_.empty() ? std::string("/") : path_;
    if (name.path.size() >= PATH_MAX) raiseError(errors::kBadFileName);
    name.lastStart = components_.empty() ? 1 : components_.back().start;
    name.lastKind = components_.empty() ? FileKind::kDirectory : components_.back().kind;
    return name;
  }

 private:
  struct Component {
    /// Where its name starts in path_.
    std::size_t start;
    /// What the entry is, links not followed (a link is kOther); none until the look-up finds
    /// it as spelled.
    std::optional<FileKind> kind;
  };

  void add(std::string_view name, std::optional<FileKind> kind) {
    path_.push_back('/');
    components_.push_back({path_.size(), kind});
    path_.append(name);
  }

  // The path of the directory that holds the last component.
  std::string parentPath() const {
    const std::size_t start = components_.back().start;
    return start == 1 ? std::string("/") : path_.substr(0, start - 1);
  }

  void lookUpPending() {
    if (!pending_) return;
    pending_ = false;
    if (missing_) return;
    Component& last = components_.back();
    const std::string_view name = std::string_view(path_).substr(last.start);
    const std::string stored = findEntry(files_, parentPath(), name, last.kind);
    if (stored.empty()) {
      missing_ = true;  // nothing below a missing component can exist
      return;
    }
    path_.replace(last.start, stored.size(), stored);
  }

  // ".." above "/" is error 64; below a component that is missing or no directory, error 76.
  void climb() {
    if (components_.empty()) raiseError(errors::kBadFileName);
    if (components_.back().kind != FileKind::kDirectory) {
      startAt(realDirectory(path_));
      if (components_.empty()) raiseError(errors::kBadFileName);
    }
    path_.resize(components_.back().start - 1);
    components_.pop_back();
  }

  // The real path of the directory that `path` leads to.
  std::string realDirectory(const std::string& path) {
    if (path.size() >= PATH_MAX) raiseError(errors::kBadFileName);
    std::string target;
    FileStatus status;
    if (!files_.finalTarget(path.c_str(), target)) {
      if (errno == EACCES || errno == EPERM) raiseError(errors::kPathFileAccessError);
      raiseError(errors::kPathNotFound);
    }
    if (files_.status(target.c_str(), status, true) != 0 || status.kind != FileKind::kDirectory)
      raiseError(errors::kPathNotFound);
    return target;
  }

  FileAccess& files_;
  std::string path_;  // "/" and a name for each component; empty for "/" itself
  std::vector<Component> components_;
  bool pending_ = false;  // the last component is still to be looked up
  bool missing_ = false;  // a component looked up was not there
};

}  // namespace

DeviceName deviceOf(std::string_view name) {
  if (name == "-") return {Device::kStandardStream, 0};
  if (name.size() < 5 || name[4] != ':') return {};
  for (const DeviceEntry& entry : kDevices)
    if (sameLetters(name.substr(0, 4), entry.name)) return {entry.device, entry.unit};
  return {};
}

std::string_view ResolvedName::directory() const {
  std::string_view view(path);
  return lastStart <= 1 ? view.substr(0, 1) : view.substr(0, lastStart - 1);
}

std::string_view ResolvedName::lastComponent() const {
  return std::string_view(path).substr(lastStart);
}

ResolvedName resolveName(std::string_view name, std::string_view typedName, FileAccess& files,
                         LastComponent last) {
  std::string_view spelled = !typedName.empty() && sameLetters(typedName, name) ? typedName : name;
  for (unsigned char c : spelled)
    if (c < 32 || c == '"') raiseError(errors::kBadFileName);

  PathWalk walk(files);
  if (spelled.empty() || spelled.front() != '/') {
    std::string current;
    if (!files.currentDirectory(current)) raiseError(errors::kDeviceUnavailable);
    walk.startAt(current);
  }
  forEachPiece(spelled, [&](std::string_view piece) { walk.step(piece); });
  walk.finish(last);
  return walk.resolved();
}

bool hasWildcard(std::string_view component) {
  return component.find_first_of("*?") != std::string_view::npos;
}

}  // namespace kroma
