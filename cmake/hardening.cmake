# Release and RelWithDebInfo builds are hardened the way Debian builds its packages: fortified
# libc calls, stack protector, position-independent executable, read-only relocations bound at
# start-up, and stack clash protection where the compiler has it. Included before the targets
# are defined, so the libraries the binary links are hardened with it. Sanitizer builds are left
# alone: fortified calls hide accesses from AddressSanitizer.
#
# -fcf-protection is left out: the C run-time start files of Debian 12 are built without it, so
# the linker cannot mark any program as protected, and its branch markers would only cost time.

if(KROMA_SANITIZE)
  return()
endif()

# _FORTIFY_SOURCE is undefined first, as a compiler may define it already.
set(KROMA_HARDENING_COMPILE_OPTIONS -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 -fstack-protector-strong
                                    -fPIE)
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fstack-clash-protection KROMA_HAS_STACK_CLASH_PROTECTION)
if(KROMA_HAS_STACK_CLASH_PROTECTION)
  list(APPEND KROMA_HARDENING_COMPILE_OPTIONS -fstack-clash-protection)
endif()

add_compile_options("$<$<CONFIG:Release,RelWithDebInfo>:${KROMA_HARDENING_COMPILE_OPTIONS}>")
foreach(config RELEASE RELWITHDEBINFO)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_${config} " -pie -Wl,-z,relro,-z,now")
endforeach()
