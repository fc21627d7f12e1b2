#include "core/text_files.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/byte_words.h"
#include "core/error.h"
#include "core/file_names.h"
#include "core/file_system.h"
#include "core/signals.h"

namespace kroma {
namespace {

constexpr std::size_t kBufferSize = 8192;
constexpr int kHighestNumber = 255;
constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kEndOfData = 26;

enum class Direction { kInput, kOutput };
/// Where the bytes of a file go: a descriptor, or one of the console's two printing paths.
enum class Sink { kHandle, kScreen, kConsole };

struct OpenFile {
  int number = 0;
  Direction direction = Direction::kInput;
  Sink sink = Sink::kHandle;
  int handle = -1;
  bool ownsHandle = true;  // standard input stays open when the keyboard is closed
  bool isDevice = false;
  Device device = Device::kNone;
  int unit = 0;
  std::string resolvedName;  // empty for devices
  std::optional<FileStatus> identity;
  std::unique_ptr<char[]> buffer;
  std::size_t fill = 0;
  std::size_t position = 0;
  bool moreData = true;
  bool emptyPending = false;
};

// The bytes that stop the bulk scan of a line: everything else is copied as it stands.
constexpr std::array<bool, 256> kLineControl = [] {
  std::array<bool, 256> table{};
  table[0] = table[static_cast<unsigned char>(kLf)] = table[static_cast<unsigned char>(kCr)] =
      table[static_cast<unsigned char>(kEndOfData)] = true;
  return table;
}();

bool holdsLineControl(byte_words::Word word) {
  using byte_words::holdsByte;
  return holdsByte(word, 0) || holdsByte(word, kLf) || holdsByte(word, kCr) ||
         holdsByte(word, kEndOfData);
}

// Index of the first line control byte in data[from, fill), or fill when there is none. Blocks
// without one are skipped whole (sixteen bytes with SSE2, then eight); the byte table then pins
// the byte down. Every line control byte is at most 26, so a block is first screened for such
// low bytes with one comparison, and only a block that holds one is tested for each of them.
std::size_t findLineControl(const char* data, std::size_t from, std::size_t fill) {
  std::size_t at = from;
#if defined(__SSE2__)
  const __m128i highestControl = _mm_set1_epi8(kEndOfData);
  const __m128i zero = _mm_setzero_si128();
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i cr = _mm_set1_epi8(kCr);
  while (fill - at >= sizeof(__m128i)) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, highestControl), block);
    if (_mm_movemask_epi8(low) != 0) {
      const __m128i hits = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(block, zero), _mm_cmpeq_epi8(block, lf)),
          _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, highestControl)));
      const auto found = static_cast<unsigned>(_mm_movemask_epi8(hits));
      if (found != 0) return at + static_cast<std::size_t>(std::countr_zero(found));
    }
    at += sizeof(__m128i);
  }
#endif
  while (fill - at >= byte_words::kWordSize && !holdsLineControl(byte_words::load(data + at)))
    at += byte_words::kWordSize;
  while (at < fill && !kLineControl[static_cast<unsigned char>(data[at])]) ++at;
  return at;
}

// The line control bytes of data[0, fill) in order, for a scan that asks for the next one again
// and again: the sixteen bytes around the last one found are tested once for all they hold, and
// the last bytes before fill as the sixteen bytes that end there. The bytes must not change.
class LineControlScan {
 public:
  LineControlScan(const char* data, std::size_t fill) : data_(data), fill_(fill) {}

  /// Index of the first line control byte in data[from, fill), or fill.
  std::size_t firstFrom(std::size_t from) {
#if defined(__SSE2__)
    if (from >= block_ && from - block_ < kBlock) {
      const unsigned rest = mask_ >> (from - block_);
      if (rest != 0) return from + static_cast<std::size_t>(std::countr_zero(rest));
      from = block_ + kBlock;
    }
    while (fill_ - from >= kBlock) {
      const unsigned mask = controlMask(data_ + from);
      if (mask != 0) return hitIn(from, mask, from);
      from += kBlock;
    }
    if (from != fill_ && fill_ >= kBlock) {
      const std::size_t last = fill_ - kBlock;
      const unsigned mask = controlMask(data_ + last);
      return (mask >> (from - last)) != 0 ? hitIn(last, mask, from) : fill_;
    }
#endif
    return findLineControl(data_, from, fill_);
  }

 private:
#if defined(__SSE2__)
  static constexpr std::size_t kBlock = sizeof(__m128i);

  // Bit i is set when at[i] is a line control byte. The files read this way hold a zero byte in
  // most blocks, so there is no screening for low bytes first.
  static unsigned controlMask(const char* at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i highestControl = _mm_set1_epi8(kEndOfData);
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_setzero_si128()),
                                                   _mm_cmpeq_epi8(block, _mm_set1_epi8(kLf))),
                                      _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(kCr)),
                                                   _mm_cmpeq_epi8(block, highestControl)));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  }

  // Keeps the block and gives its first line control byte at or after from (there is one).
  std::size_t hitIn(std::size_t block, unsigned mask, std::size_t from) {
    block_ = block;
    mask_ = mask;
    return from + static_cast<std::size_t>(std::countr_zero(mask >> (from - block)));
  }

  std::size_t block_ = SIZE_MAX;
  unsigned mask_ = 0;
#endif
  const char* data_;
  std::size_t fill_;
};

// memcpy, with the short counts of line pieces moved inline in two overlapping moves each.
// The builtin, not the fortified memcpy of hardened builds: the size of the room at `to` is not
// known here, so it would check nothing, and its wrapper costs the per-line paths instructions.
inline void copyBytes(char* to, const char* from, std::size_t count) {
  constexpr std::size_t kMove = 16;
  constexpr std::size_t kHalf = 8;
  if (count > 2 * kMove) {
    __builtin_memcpy(to, from, count);
  } else if (count >= kMove) {
    __builtin_memcpy(to, from, kMove);
    __builtin_memcpy(to + count - kMove, from + count - kMove, kMove);
  } else if (count >= kHalf) {
    __builtin_memcpy(to, from, kHalf);
    __builtin_memcpy(to + count - kHalf, from + count - kHalf, kHalf);
  } else {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  }
}

int openFailure(int error, Direction direction, bool isDevice) {
  bool input = direction == Direction::kInput;
  switch (error) {
    case ENOENT:
      if (isDevice) return errors::kDeviceUnavailable;
      return input ? errors::kFileNotFound : errors::kPathNotFound;
    case ENXIO:
    case ENODEV:
      if (isDevice) return errors::kDeviceUnavailable;
      break;
    case ENOTDIR:
      return errors::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return errors::kPathFileAccessError;
    case EROFS:
    case EAGAIN:
      return errors::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return errors::kDiskFull;
    case EIO:
      return errors::kDeviceIoError;
    default:
      break;
  }
  return input ? errors::kFileNotFound : errors::kTooManyFiles;
}

int readFailure(int error, bool isDevice) {
  if (isDevice) return errors::kDeviceIoError;
  if (error == EIO) return errors::kDiskMediaError;
  if (error == EAGAIN) return errors::kPermissionDenied;
  return errors::kPathFileAccessError;
}

// Writing, cutting and closing an output share one reading: the bytes did not all arrive.
int writeFailure(int error) {
  return error == EIO ? errors::kDeviceIoError : errors::kDiskFull;
}

bool isRegular(const std::optional<FileStatus>& status) {
  return status && status->kind == FileKind::kRegular;
}

bool sameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

std::string childPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string uniqueFileName() {
  static std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), static_cast<unsigned>(::getpid())};
    return std::mt19937_64(seed);
  }();
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = "kroma-";
  for (int i = 0; i < 10; ++i) name += kLetters[generator() % kLetters.size()];
  return name + ".tmp";
}

}  // namespace

struct TextFiles::Impl {
  ConsoleDevice* console;
  FileSystem& fileSystem;
  std::array<std::unique_ptr<OpenFile>, kHighestNumber + 1> table;

  Impl(ConsoleDevice* consoleDevice, FileSystem& files)
      : console(consoleDevice), fileSystem(files) {}

  OpenFile* find(int number) {
    return number >= 1 && number <= kHighestNumber ? table[number].get() : nullptr;
  }

  OpenFile& inputFile(int number, int errorForOutput) {
    OpenFile* file = find(number);
    if (file == nullptr) raiseError(errors::kBadFileNameOrNumber);
    if (file->direction != Direction::kInput) raiseError(errorForOutput);
    return *file;
  }

  OpenFile& outputFile(int number) {
    OpenFile* file = find(number);
    if (file == nullptr) raiseError(errors::kBadFileNameOrNumber);
    if (file->direction != Direction::kOutput) raiseError(errors::kBadFileMode);
    return *file;
  }

  void requireFreeNumber(int number) {
    if (number < 1 || number > kHighestNumber) raiseError(errors::kBadFileNameOrNumber);
    if (table[number]) raiseError(errors::kFileAlreadyOpen);
  }

  /// True when an open file has this path, or is this regular file under another name.
  bool isOpenFile(std::string_view path, const std::optional<FileStatus>& identity) {
    for (const auto& file : table) {
      if (!file) continue;
      if (!file->resolvedName.empty() && file->resolvedName == path) return true;
      if (isRegular(identity) && isRegular(file->identity) && sameFile(*identity, *file->identity))
        return true;
    }
    return false;
  }

  std::optional<FileStatus> statusOf(const std::string& path) {
    FileStatus status;
    if (fileSystem.status(path.c_str(), status, true) != 0) return std::nullopt;
    return status;
  }

  std::optional<FileStatus> statusOf(int handle) {
    FileStatus status;
    if (fileSystem.status(handle, status) != 0) return std::nullopt;
    return status;
  }

  int openHandle(const std::string& path, int flags, mode_t mode) {
    for (;;) {
      int handle = fileSystem.open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
      if (handle >= 0 || errno != EINTR) return handle;
      throwIfSignalled();
    }
  }

  void closeHandle(const OpenFile& file) {
    if (file.ownsHandle && file.handle >= 0) fileSystem.close(file.handle);
  }

  // ----- opening -----

  void open(std::string_view name, std::string_view typedName, int number, Direction direction) {
    if (name.empty()) raiseError(errors::kBadFileNameOrNumber);
    DeviceName device = deviceOf(name);
    ResolvedName resolved;
    if (device.device == Device::kNone) {
      resolved = resolveName(name, typedName, fileSystem);
      if (hasWildcard(resolved.lastComponent())) raiseError(errors::kBadFileName);
    }
    requireFreeNumber(number);
    std::unique_ptr<OpenFile> file = device.device == Device::kNone
                                         ? openDiskFile(resolved, direction)
                                         : openDevice(device, direction);
    install(std::move(file), number);
  }

  // Gives the file its buffer and its number; error 7, with the file closed, when there is no
  // memory for the buffer.
  void install(std::unique_ptr<OpenFile> file, int number) {
    file->buffer.reset(new (std::nothrow) char[kBufferSize]);
    if (!file->buffer) {
      closeHandle(*file);
      raiseError(errors::kOutOfMemory);
    }
    file->number = number;
    table[number] = std::move(file);
  }

  std::unique_ptr<OpenFile> openDiskFile(const ResolvedName& resolved, Direction direction) {
    const std::string& path = resolved.path;
    bool output = direction == Direction::kOutput;
    // An output must never be a file that is open: not under its own name, nor through a
    // symbolic or hard link, or the input would be truncated under the reader.
    if (output && isOpenFile(path, statusOf(path))) raiseError(errors::kFileAlreadyOpen);

    int handle =
        output ? openHandle(path, O_WRONLY | O_CREAT, 0666) : openHandle(path, O_RDONLY, 0);
    if (handle < 0) {
      int error = errno;
      if (error == ENOENT && !output) {
        std::optional<FileStatus> parent = statusOf(std::string(resolved.directory()));
        if (!parent || parent->kind != FileKind::kDirectory) raiseError(errors::kPathNotFound);
      }
      raiseError(openFailure(error, direction, false));
    }
    auto file = std::make_unique<OpenFile>();
    file->direction = direction;
    file->handle = handle;
    file->resolvedName = path;
    file->identity = statusOf(handle);
    if (file->identity && file->identity->kind == FileKind::kDirectory) {
      closeHandle(*file);
      raiseError(errors::kPathFileAccessError);
    }
    if (output && isOpenFile({}, file->identity)) {  // linked in since the check above
      closeHandle(*file);
      raiseError(errors::kFileAlreadyOpen);
    }
    file->emptyPending = output && isRegular(file->identity);
    return file;
  }

  std::unique_ptr<OpenFile> openDevice(DeviceName name, Direction direction) {
    bool input = direction == Direction::kInput;
    auto file = std::make_unique<OpenFile>();
    file->direction = direction;
    file->isDevice = true;
    file->device = name.device;
    file->unit = name.unit;
    switch (name.device) {
      case Device::kKeyboard:
        if (!input) raiseError(errors::kBadFileMode);
        file->handle = STDIN_FILENO;
        file->ownsHandle = false;
        file->identity = statusOf(STDIN_FILENO);
        return file;
      case Device::kScreen:
      case Device::kConsole:
        if (input) raiseError(errors::kBadFileMode);
        if (console == nullptr) raiseError(errors::kDeviceUnavailable);
        file->sink = name.device == Device::kScreen ? Sink::kScreen : Sink::kConsole;
        file->ownsHandle = false;
        return file;
      case Device::kSerial:
        for (const auto& open : table)
          if (open && open->device == Device::kSerial && open->unit == name.unit)
            raiseError(errors::kFileAlreadyOpen);
        openDeviceFile(*file, "/dev/ttyS" + std::to_string(name.unit - 1));
        return file;
      case Device::kPrinter:
        if (input) raiseError(errors::kBadFileMode);
        openDeviceFile(*file, "/dev/lp" + std::to_string(name.unit - 1));
        return file;
      default:
        raiseError(errors::kDeviceUnavailable);
    }
  }

  void openDeviceFile(OpenFile& file, const std::string& path) {
    bool input = file.direction == Direction::kInput;
    file.handle = openHandle(path, input ? O_RDONLY : O_WRONLY, 0);
    if (file.handle < 0) raiseError(openFailure(errno, file.direction, true));
    file.identity = statusOf(file.handle);
  }

  std::string openTemporary(int number) {
    requireFreeNumber(number);
    std::string directory;
    if (!fileSystem.currentDirectory(directory)) raiseError(errors::kDeviceUnavailable);
    for (int attempt = 0; attempt < 1000; ++attempt) {
      std::string path = childPath(directory, uniqueFileName());
      int handle = openHandle(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
      if (handle < 0) {
        if (errno == EEXIST) continue;
        raiseError(openFailure(errno, Direction::kOutput, false));
      }
      auto file = std::make_unique<OpenFile>();
      file->direction = Direction::kOutput;
      file->handle = handle;
      file->resolvedName = path;
      file->identity = statusOf(handle);
      try {
        install(std::move(file), number);
      } catch (const KromaError&) {
        fileSystem.unlink(path.c_str());
        throw;
      }
      return path;
    }
    raiseError(errors::kTooManyFiles);
  }

  // ----- reading -----

  std::size_t readBlock(OpenFile& file) {
    for (;;) {
      ssize_t count = fileSystem.read(file.handle, file.buffer.get(), kBufferSize);
      if (count >= 0) return static_cast<std::size_t>(count);
      int error = errno;
      if (error != EINTR) raiseError(readFailure(error, file.isDevice));
      throwIfSignalled();
    }
  }

  /// True when a byte can be taken at position: refills a used-up buffer, and clears moreData
  /// for good at the physical end of the data or at a byte 26 (which stays unread).
  bool byteAvailable(OpenFile& file) {
    if (!file.moreData) return false;
    if (file.position == file.fill) {
      std::size_t count = readBlock(file);
      if (count == 0) {
        file.moreData = false;
        return false;
      }
      file.fill = count;
      file.position = 0;
    }
    if (file.buffer[file.position] == kEndOfData) {
      file.moreData = false;
      return false;
    }
    return true;
  }

  static void appendToLine(Text& line, const char* bytes, std::size_t count, OpenFile& file,
                           std::size_t start) {
    std::size_t room = static_cast<std::size_t>(kMaxTextLength) - 1 - line.size();
    if (count > room) {
      file.position = start + room + 1;  // the bytes taken so far are lost with the line
      raiseError(errors::kIllegalFunctionCall);
    }
    line.append(bytes, count);
  }

  void gatherLine(OpenFile& file, Text& line) {
    while (byteAvailable(file)) {
      const char* data = file.buffer.get();
      std::size_t start = file.position;
      std::size_t stop = findLineControl(data, start, file.fill);
      appendToLine(line, data + start, stop - start, file, start);
      file.position = stop;
      if (stop == file.fill) continue;
      char control = data[stop];
      if (control == kEndOfData) continue;  // byteAvailable ends the data
      ++file.position;
      if (control == kCr) {
        if (byteAvailable(file) && file.buffer[file.position] == kLf) ++file.position;
        return;
      }
      if (control == kLf) {
        appendToLine(line, &control, 1, file, stop);
        // A CR right after a run of LFs is data; each further LF comes round this loop again.
        if (byteAvailable(file) && file.buffer[file.position] == kCr) {
          appendToLine(line, &kCr, 1, file, file.position);
          ++file.position;
        }
      }
      // byte 0: dropped
    }
  }

  // Takes the line from the buffer itself where it can: the line's bytes are moved together
  // over its zero bytes (bytes that are taken already, never read again), and a line that ends
  // in a CR which is not the last byte of the buffer is returned as a view. gatherLine would give
  // the same bytes and leave the position at the same place. Any other line is handed over to
  // gatherLine at the first byte not yet looked at, with the bytes before it in `scratch`.
  std::string_view takeLine(OpenFile& file, Text& scratch) {
    char* data = file.buffer.get();
    const std::size_t start = file.position;
    std::size_t kept = start;  // the line so far is data[start, kept)
    std::size_t at = start;    // the first byte not yet looked at
    auto keepUpTo = [&](std::size_t stop) {
      if (kept != at) std::memmove(data + kept, data + at, stop - at);
      kept += stop - at;
    };
    std::size_t stop = findLineControl(data, at, file.fill);
    while (stop < file.fill && data[stop] == 0) {
      keepUpTo(stop);
      at = stop + 1;
      stop = findLineControl(data, at, file.fill);
    }
    if (stop + 1 < file.fill && data[stop] == kCr) {
      keepUpTo(stop);
      file.position = stop + 1;
      // The byte after the CR is in the buffer: no new block is read, so the view stays valid.
      if (byteAvailable(file) && data[file.position] == kLf) ++file.position;
      return std::string_view(data + start, kept - start);
    }
    file.position = at;
    gatherInto(file, scratch, std::string_view(data + start, kept - start));
    return scratch;
  }

  // The line as the spans between its zero bytes, with no byte moved, when it ends in a CR that
  // is not the last byte of the buffer and its spans fit into `room`: together the bytes takeLine
  // would move together, and the position left at the same place. Nothing is changed before
  // that is settled, so any other line is taken by takeLine from its start.
  std::span<const std::string_view> takeLinePieces(OpenFile& file, Text& scratch,
                                                   std::span<std::string_view> room) {
    const char* data = file.buffer.get();
    std::size_t at = file.position;  // the first byte not yet looked at
    std::size_t used = 0;
    auto keepUpTo = [&](std::size_t stop) {
      if (stop == at) return true;
      if (used == room.size()) return false;
      room[used++] = std::string_view(data + at, stop - at);
      return true;
    };
    LineControlScan scan(data, file.fill);
    std::size_t stop = scan.firstFrom(at);
    while (stop < file.fill && data[stop] == 0) {
      if (!keepUpTo(stop)) return wholeLine(file, scratch, room);
      at = stop + 1;
      stop = scan.firstFrom(at);
    }
    if (stop + 1 < file.fill && data[stop] == kCr && keepUpTo(stop)) {
      file.position = stop + 1;
      // The byte after the CR is in the buffer: no new block is read, so the views stay valid.
      if (byteAvailable(file) && data[file.position] == kLf) ++file.position;
      return room.first(used);
    }
    return wholeLine(file, scratch, room);
  }

  std::span<const std::string_view> wholeLine(OpenFile& file, Text& scratch,
                                              std::span<std::string_view> room) {
    room[0] = takeLine(file, scratch);
    return room.first(1);
  }

  OpenFile& lineSource(int number) {
    OpenFile& file = inputFile(number, errors::kInputPastEndOfFile);
    if (!byteAvailable(file)) raiseError(errors::kInputPastEndOfFile);
    return file;
  }

  // The line from the position on, after the bytes `taken` already.
  void gatherInto(OpenFile& file, Text& line, std::string_view taken = {}) {
    try {
      line.assign(taken);
      gatherLine(file, line);
    } catch (const std::bad_alloc&) {
      raiseError(errors::kOutOfStringSpace);
    }
  }

  // ----- writing -----

  void putBytes(OpenFile& file, std::string_view bytes) {
    // Most lines fit into the room left: one copy. A full buffer is written out only before the
    // next byte comes, as below, so the blocks that reach the file are the same.
    if (bytes.size() <= kBufferSize - file.position) {
      if (bytes.empty()) return;
      std::memcpy(file.buffer.get() + file.position, bytes.data(), bytes.size());
      file.position += bytes.size();
      return;
    }
    while (!bytes.empty()) {
      if (file.position == kBufferSize) writeOut(file);
      std::size_t count = std::min(bytes.size(), kBufferSize - file.position);
      std::memcpy(file.buffer.get() + file.position, bytes.data(), count);
      file.position += count;
      bytes.remove_prefix(count);
    }
  }

  // Puts the pieces and CR LF into the buffer when they all fit into the room left, and tells
  // whether they did. putBytes writes a block out only when a byte comes that finds the buffer
  // full, so for a line that fits it would copy the same bytes and write nothing either.
  static bool putLineInRoom(OpenFile& file, std::span<const std::string_view> pieces) {
    std::size_t total = 2;
    for (std::string_view piece : pieces) total += piece.size();
    if (total > kBufferSize - file.position) return false;
    char* to = file.buffer.get() + file.position;
    for (std::string_view piece : pieces) {
      copyBytes(to, piece.data(), piece.size());
      to += piece.size();
    }
    to[0] = kCr;
    to[1] = kLf;
    file.position += total;
    return true;
  }

  // Closes the file and frees its number after a failed write; what it accepted stays.
  [[noreturn]] void failOutput(OpenFile& file, int error) {
    closeHandle(file);
    table[file.number].reset();
    throwIfSignalled();
    raiseError(error);
  }

  void writeOut(OpenFile& file) {
    if (file.emptyPending) {
      file.emptyPending = false;
      if (fileSystem.truncateToEmpty(file.handle) != 0) failOutput(file, writeFailure(errno));
    }
    std::size_t count = file.position;
    if (count == 0) return;
    std::string_view block(file.buffer.get(), count);
    if (file.sink == Sink::kScreen) {
      file.position = 0;
      console->showOnScreen(block);
    } else if (file.sink == Sink::kConsole) {
      file.position = 0;
      console->writeToConsole(block);
    } else {
      std::size_t written = writeBlock(file, block);
      if (written < count) failOutput(file, errors::kDiskFull);
      file.position = 0;
    }
  }

  std::size_t writeBlock(OpenFile& file, std::string_view block) {
    for (;;) {
      ssize_t count = fileSystem.write(file.handle, block.data(), block.size());
      if (count >= 0) return static_cast<std::size_t>(count);
      int error = errno;
      if (error != EINTR) failOutput(file, writeFailure(error));
      throwIfSignalled();
    }
  }

  // ----- closing and deleting -----

  void closeFile(OpenFile& file) {
    if (file.direction == Direction::kOutput) writeOut(file);  // a failure closes it already
    int handle = file.handle;
    bool owned = file.ownsHandle && handle >= 0;
    table[file.number].reset();
    if (owned && fileSystem.close(handle) != 0) {
      int error = errno;
      if (error != EINTR) raiseError(writeFailure(error));  // after EINTR Linux has closed it
    }
  }

  void deleteFile(std::string_view name, std::string_view typedName) {
    if (name.empty()) raiseError(errors::kBadFileNameOrNumber);
    ResolvedName resolved = resolveName(name, typedName, fileSystem, true);
    std::string directory(resolved.directory());
    std::string_view pattern = resolved.lastComponent();
    std::vector<std::string> candidates;
    if (hasWildcard(pattern)) {
      candidates = matchingEntries(fileSystem, directory, pattern);
    } else if (!pattern.empty()) {
      std::string entry = findEntry(fileSystem, directory, pattern);
      if (!entry.empty()) candidates.push_back(std::move(entry));
    }
    std::vector<std::string> matches;
    for (const std::string& entry : candidates) {
      std::string path = childPath(directory, entry);
      if (isRegular(statusOf(path))) matches.push_back(std::move(path));
    }
    if (matches.empty()) raiseError(errors::kFileNotFound);
    for (const std::string& path : matches) {
      if (isOpenFile(path, statusOf(path))) raiseError(errors::kFileAlreadyOpen);
      if (fileSystem.unlink(path.c_str()) != 0) {
        bool refused = errno == EACCES || errno == EPERM || errno == EROFS;
        raiseError(refused ? errors::kPathFileAccessError : errors::kFileNotFound);
      }
    }
  }
};

TextFiles::TextFiles(ConsoleDevice* console, FileSystem* fileSystem)
    : impl_(std::make_unique<Impl>(console,
                                   fileSystem != nullptr ? *fileSystem : systemFileSystem())) {}

TextFiles::~TextFiles() {
  for (int number = kHighestNumber; number >= 1; --number) {
    OpenFile* file = impl_->find(number);
    if (file == nullptr) continue;
    try {
      impl_->closeFile(*file);
    } catch (...) {
      // An error here has nowhere to go; the descriptor is released below all the same.
    }
    if (OpenFile* left = impl_->find(number)) {
      impl_->closeHandle(*left);
      impl_->table[number].reset();
    }
  }
}

void TextFiles::openInput(std::string_view name, int number, std::string_view typedName) {
  impl_->open(name, typedName, number, Direction::kInput);
}

void TextFiles::openOutput(std::string_view name, int number, std::string_view typedName) {
  impl_->open(name, typedName, number, Direction::kOutput);
}

Text TextFiles::openTemporary(int number) {
  return impl_->openTemporary(number);
}

bool TextFiles::atEnd(int number) {
  OpenFile& file = impl_->inputFile(number, errors::kBadFileMode);
  return !impl_->byteAvailable(file);
}

void TextFiles::readLine(int number, Text& line) {
  impl_->gatherInto(impl_->lineSource(number), line);
}

std::string_view TextFiles::readLineView(int number, Text& scratch) {
  return impl_->takeLine(impl_->lineSource(number), scratch);
}

std::span<const std::string_view> TextFiles::readLinePieces(int number, Text& scratch,
                                                            std::span<std::string_view> room) {
  if (room.empty()) raiseError(errors::kIllegalFunctionCall);
  return impl_->takeLinePieces(impl_->lineSource(number), scratch, room);
}

Text TextFiles::readLine(int number) {
  Text line;
  readLine(number, line);
  return line;
}

void TextFiles::writeLine(int number, std::string_view text) {
  writeLine(number, std::span<const std::string_view>(&text, 1));
}

void TextFiles::writeLine(int number, std::span<const std::string_view> pieces) {
  OpenFile& file = impl_->outputFile(number);
  if (!impl_->putLineInRoom(file, pieces)) {
    for (std::string_view piece : pieces) impl_->putBytes(file, piece);
    impl_->putBytes(file, "\r\n");
  }
  // The screen and the console show each line as it is written.
  if (file.sink != Sink::kHandle) impl_->writeOut(file);
}

char* TextFiles::lineRoom(int number, std::size_t size) {
  OpenFile& file = impl_->outputFile(number);
  const std::size_t left = kBufferSize - file.position;
  if (left < 2 || size > left - 2) return nullptr;
  return file.buffer.get() + file.position;
}

// writeLine puts a line that fits into the room left the same way, and writes nothing out then.
void TextFiles::endLineIn(int number, std::size_t count) {
  OpenFile& file = impl_->outputFile(number);
  const std::size_t left = kBufferSize - file.position;
  if (left < 2 || count > left - 2) raiseError(errors::kIllegalFunctionCall);
  char* end = file.buffer.get() + file.position + count;
  end[0] = kCr;
  end[1] = kLf;
  file.position += count + 2;
  if (file.sink != Sink::kHandle) impl_->writeOut(file);
}

void TextFiles::closeFiles(std::initializer_list<int> numbers) {
  // Every file is closed even when one fails, so no buffered line is left behind; the first
  // error is raised once all are done.
  std::optional<KromaError> firstError;
  auto closeOne = [&](int number) {
    OpenFile* file = impl_->find(number);
    if (file == nullptr) return;
    try {
      impl_->closeFile(*file);
    } catch (const KromaError& error) {
      if (!firstError) firstError = error;
    }
  };
  if (numbers.size() == 0) {
    for (int number = kHighestNumber; number >= 1; --number) closeOne(number);
  } else {
    for (auto it = std::rbegin(numbers); it != std::rend(numbers); ++it) closeOne(*it);
  }
  if (firstError) throw *firstError;
}

void TextFiles::deleteFile(std::string_view name, std::string_view typedName) {
  impl_->deleteFile(name, typedName);
}

bool TextFiles::isOpen(int number) const {
  return impl_->find(number) != nullptr;
}

}  // namespace kroma
