#include <span>

#include "app/command_words.h"

int main(int argc, char** argv) {
  auto words = kroma::CommandWords::fromArguments(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
  return words.wordCount() == 0 ? 1 : 0;
}
