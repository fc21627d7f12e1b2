# The warning flags of every target, in one place. KROMA_WERROR makes them errors: CI and
# tools/test.sh turn it on; it is off by default so that a packager's newer compiler, with
# warnings of its own, still builds kroma.
option(KROMA_WERROR "Treat compiler warnings as errors" OFF)
set(KROMA_WARNING_FLAGS -Wall -Wextra -Wpedantic)
if(KROMA_WERROR)
  list(APPEND KROMA_WARNING_FLAGS -Werror)
endif()
