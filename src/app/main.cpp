#include <cstddef>
#include <span>

#include "app/program.h"

int main(int argc, char** argv) {
  return kroma::runProgram(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
}
