# The build's check that every header compiles alone (cmake/HeaderCheck.cmake), on a
# made-up project (cmake -P, from ctest): a header that compiles alone with its
# target's definitions passes, though the target has a precompiled header; one added
# later that leans on that precompiled header fails the next build, with no configure
# asked for; a header that belongs to no target fails the configure.
#   -DCHECK=<source>/cmake/HeaderCheck.cmake -DGENERATOR=<generator> -DWORK=<scratch folder>
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
set(source "${WORK}/source")
set(build "${WORK}/build")
file(WRITE "${source}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(headers CXX)
set(BUILD_TESTING ON)
add_library(lib STATIC lib/Unit.cpp)
target_include_directories(lib PUBLIC \${CMAKE_SOURCE_DIR})
target_compile_definitions(lib PRIVATE HAS_FLAG=1)
target_precompile_headers(lib PRIVATE <string>)
include(${CHECK})
")
file(WRITE "${source}/lib/Alone.h" "#pragma once
#if !HAS_FLAG
#error the target's definitions are missing
#endif
#include <string>
inline std::string alone() { return {}; }
")
file(WRITE "${source}/lib/Unit.cpp" "#include \"lib/Alone.h\"\n")

# case name; "ok" or a text the step's output must contain; the step's command
function(expect name expected)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "ok")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${name}: expected to pass, got:\n${output}")
    endif()
  elseif(result EQUAL 0)
    message(SEND_ERROR "${name}: expected to fail, got:\n${output}")
  else()
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${name}: expected \"${expected}\" in:\n${output}")
    endif()
  endif()
endfunction()

expect(configure ok ${CMAKE_COMMAND} -S ${source} -B ${build} -G ${GENERATOR})
expect(a-header-that-stands-alone ok ${CMAKE_COMMAND} --build ${build})
if(NOT EXISTS "${build}/headers/lib/Alone.h.cpp")
  message(SEND_ERROR "no file of its own for lib/Alone.h")
endif()

file(WRITE "${source}/lib/Leaning.h" "#pragma once\ninline std::string leaning() { return {}; }\n")
file(APPEND "${source}/lib/Unit.cpp" "#include \"lib/Leaning.h\"\n")
expect(a-new-header-that-leans-on-the-precompiled-one "headers/lib/Leaning.h.cpp"
  ${CMAKE_COMMAND} --build ${build})

file(REMOVE "${source}/lib/Leaning.h")
file(WRITE "${source}/lib/Unit.cpp" "#include \"lib/Alone.h\"\n")
file(WRITE "${source}/other/Lost.h" "#pragma once\n")
expect(a-header-of-no-target "other/Lost.h" ${CMAKE_COMMAND} --build ${build})
