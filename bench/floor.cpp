// The I/O floor of a kroma run: the reads and writes that the run cannot avoid, in blocks of a
// given size (8192 bytes unless told), and nothing else. bench/run.sh times it beside kroma on the
// same files with the byte counts of a kroma run, so the ratio of the two says what kroma adds to
// that work.
//
// Usage:
//   kroma_floor [--block BYTES] colorize IN OUT OUT_BYTES STDOUT_BYTES
//   kroma_floor [--block BYTES] strip IN OUT TEMP_BYTES OUT_BYTES STDOUT_BYTES
//
// colorize reads IN to its end, writes OUT_BYTES to the new file OUT and STDOUT_BYTES to
// standard output. strip reads IN and writes TEMP_BYTES to a temporary file in the current
// directory (unnamed where the file system allows it), reads that file back to its end and
// writes OUT_BYTES to OUT; half of the standard output goes out in each pass. Every output grows
// in step with the input read, as a filter's does; its bytes are filler. OUT must not exist yet.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// The size of every read and write, set once from the command line.
std::size_t blockSize = 8192;

[[noreturn]] void raiseSystemError(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// One output of the run: TOTAL bytes written to FD in whole blocks as the input advances.
class BlockSink {
 public:
  BlockSink(int fd, std::uint64_t total) : fd_(fd), total_(total) {}

  /// Writes the whole blocks that fit below `share` of the total (0 to 1).
  void advanceTo(double share) {
    const auto target = static_cast<std::uint64_t>(share * static_cast<double>(total_));
    while (written_ + blockSize <= target && written_ + blockSize <= total_) put(blockSize);
  }
  /// Writes what is left, the last block short.
  void finish() {
    while (written_ < total_) put(total_ - written_ < blockSize ? total_ - written_ : blockSize);
  }

 private:
  void put(std::uint64_t size) {
    static const std::vector<char> filler(blockSize, 'x');
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd_, filler.data() + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) raiseSystemError("write");
      done += static_cast<std::size_t>(n);
    }
    written_ += size;
  }

  int fd_;
  std::uint64_t total_;
  std::uint64_t written_ = 0;
};

std::uint64_t sizeOf(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) raiseSystemError("fstat");
  return S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// Reads FD to its end in blocks, letting every sink keep pace with the share read so far.
void readThrough(int fd, std::initializer_list<BlockSink*> sinks) {
  const std::uint64_t size = sizeOf(fd);
  std::vector<char> block(blockSize);
  std::uint64_t read = 0;
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raiseSystemError("read");
    if (n == 0) break;
    read += static_cast<std::uint64_t>(n);
    if (size == 0) continue;
    for (BlockSink* sink : sinks) sink->advanceTo(static_cast<double>(read) / size);
  }
  for (BlockSink* sink : sinks) sink->finish();
}

class File {
 public:
  explicit File(int fd, const std::string& what) : fd_(fd) {
    if (fd_ < 0) raiseSystemError(what);
  }
  ~File() { ::close(fd_); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

int openInput(const char* name) {
  return ::open(name, O_RDONLY | O_CLOEXEC);
}
int createOutput(const char* name) {
  return ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

// A temporary file in the current directory: unnamed, else named and removed at once.
int openTemporary() {
  const int fd = ::open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  char name[] = "kroma-floor-XXXXXX";
  const int named = ::mkstemp(name);
  if (named >= 0) ::unlink(name);
  return named;
}

std::uint64_t byteCount(std::string_view text) {
  const std::string digits(text);
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0' || errno != 0 || digits.front() == '-') {
    throw std::invalid_argument("not a byte count: " + digits);
  }
  return value;
}

void colorize(const char* in, const char* out, std::uint64_t outBytes, std::uint64_t stdoutBytes) {
  const File input(openInput(in), in);
  const File output(createOutput(out), out);
  BlockSink file(output.fd(), outBytes);
  BlockSink console(STDOUT_FILENO, stdoutBytes);
  readThrough(input.fd(), {&file, &console});
}

void strip(const char* in, const char* out, std::uint64_t tempBytes, std::uint64_t outBytes,
           std::uint64_t stdoutBytes) {
  const File temporary(openTemporary(), "temporary file");
  {
    const File input(openInput(in), in);
    BlockSink pass1(temporary.fd(), tempBytes);
    BlockSink console(STDOUT_FILENO, stdoutBytes / 2);
    readThrough(input.fd(), {&pass1, &console});
  }
  if (::lseek(temporary.fd(), 0, SEEK_SET) != 0) raiseSystemError("lseek");
  const File output(createOutput(out), out);
  BlockSink pass2(output.fd(), outBytes);
  BlockSink console(STDOUT_FILENO, stdoutBytes - stdoutBytes / 2);
  readThrough(temporary.fd(), {&pass2, &console});
}

int usage() {
  std::fputs(
      "usage: kroma_floor [--block BYTES] colorize IN OUT OUT_BYTES STDOUT_BYTES\n"
      "       kroma_floor [--block BYTES] strip IN OUT TEMP_BYTES OUT_BYTES STDOUT_BYTES\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    if (args.size() >= 2 && args[0] == "--block") {
      blockSize = byteCount(args[1]);
      if (blockSize == 0) return usage();
      args.erase(args.begin(), args.begin() + 2);
      argv += 2;
    }
    if (args.size() == 5 && args[0] == "colorize") {
      colorize(argv[2], argv[3], byteCount(args[3]), byteCount(args[4]));
    } else if (args.size() == 6 && args[0] == "strip") {
      strip(argv[2], argv[3], byteCount(args[3]), byteCount(args[4]), byteCount(args[5]));
    } else {
      return usage();
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kroma_floor: %s\n", error.what());
    return 1;
  }
  return 0;
}
