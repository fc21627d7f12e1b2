#include "files/file_names.h"

#include <algorithm>
#include <array>
#include <climits>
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

// Splits at '/' and applies "." and ".." to `components`. A ".." that would climb above "/"
// is refused; `fixedCount` follows when ".." removes components of the current directory.
void applyComponents(std::string_view spelled, std::vector<std::string_view>& components,
                     std::size_t& fixedCount) {
  std::size_t start = 0;
  while (start <= spelled.size()) {
    std::size_t slash = spelled.find('/', start);
    if (slash == std::string_view::npos) slash = spelled.size();
    std::string_view piece = spelled.substr(start, slash - start);
    start = slash + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (components.empty()) raiseError(errors::kBadFileName);
      components.pop_back();
      fixedCount = std::min(fixedCount, components.size());
      continue;
    }
    components.push_back(piece);
  }
}

std::string joinPath(const std::vector<std::string_view>& components,
                     std::vector<std::size_t>& starts) {
  std::string path;
  for (std::string_view component : components) {
    path += '/';
    starts.push_back(path.size());
    path += component;
  }
  if (path.empty()) path.push_back('/');
  return path;
}

// The entry of `directory` spelled exactly as `component`, else its first entry in byte order
// that differs only in letter case; empty when there is none.
std::string findEntry(FileSystem& files, const std::string& directory, std::string_view component) {
  FileStatus status;
  if (files.status(childPath(directory, component).c_str(), status, false) == 0)
    return std::string(component);
  std::vector<std::string> names;
  if (!files.listDirectory(directory.c_str(), names)) return {};
  std::string best;
  for (const std::string& entry : names)
    if (sameLetters(entry, component) && (best.empty() || entry < best)) best = entry;
  return best;
}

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

ResolvedName resolveName(std::string_view name, std::string_view typedName, FileSystem& files,
                         LastComponent last) {
  std::string_view spelled = !typedName.empty() && sameLetters(typedName, name) ? typedName : name;
  for (unsigned char c : spelled)
    if (c < 32 || c == '"') raiseError(errors::kBadFileName);

  std::string current;
  std::vector<std::string_view> components;
  std::size_t fixedCount = 0;  // leading components that are already spelled as stored
  if (spelled.empty() || spelled.front() != '/') {
    if (!files.currentDirectory(current)) raiseError(errors::kDeviceUnavailable);
    applyComponents(current, components, fixedCount);
    fixedCount = components.size();
  }
  applyComponents(spelled, components, fixedCount);

  std::vector<std::size_t> starts;
  ResolvedName resolved;
  resolved.path = joinPath(components, starts);
  if (resolved.path.size() >= PATH_MAX) raiseError(errors::kBadFileName);
  resolved.lastStart = starts.empty() ? 1 : starts.back();

  const std::size_t lookedUp = last == LastComponent::kAsSpelled && !components.empty()
                                   ? components.size() - 1
                                   : components.size();
  for (std::size_t i = fixedCount; i < lookedUp; ++i) {
    std::string directory = resolved.path.substr(0, i == 0 ? 1 : starts[i] - 1);
    std::string stored = findEntry(files, directory, components[i]);
    if (stored.empty()) break;  // nothing below a missing component can exist
    resolved.path.replace(starts[i], stored.size(), stored);
  }
  return resolved;
}

bool hasWildcard(std::string_view component) {
  return component.find_first_of("*?") != std::string_view::npos;
}

}  // namespace kroma
