# A build for AddressSanitizer and UndefinedBehaviorSanitizer (gcc or clang):
#   cmake -S . -B build-asan -G Ninja -DCINEMA_SANITIZE=ON
# scripts/test-sanitized configures, builds and runs the suite this way.
#
# gcc 12 reports false -Wmaybe-uninitialized from <regex> and std::function once the
# sanitizers are on: those stay warnings, every other warning of ours stays an error
# (listed in docs/ARCHITECTURE.md, "What the code knows of Qt": look again on an
# upgrade of the compiler).

option(CINEMA_SANITIZE "build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(CINEMA_SANITIZE)
  set(CINEMA_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  add_compile_options(${CINEMA_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND CINEMA_WARNINGS -Wno-error=maybe-uninitialized)
  endif()
endif()
