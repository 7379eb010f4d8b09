# The web host's phases and their table (platform/ui/web/WebHostProcess.h), compiled as a
# change would leave them (cmake -P, from ctest): as they are, they compile; a phase added
# without its row does not, and the compiler names the table.
#   -DCXX=<compiler> -DSOURCE_DIR=<source root> -DINCLUDES=<Qt's include folders>
#   -DDEFINITIONS=<Qt's definitions> -DWORK=<scratch folder>
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(READ "${SOURCE_DIR}/platform/ui/web/WebHostProcess.h" header)
set(flags -std=c++20 -fsyntax-only -fPIC -I${SOURCE_DIR})
foreach(dir ${INCLUDES})
  list(APPEND flags -I${dir})
endforeach()
foreach(definition ${DEFINITIONS})
  list(APPEND flags -D${definition})
endforeach()

# case name; "ok" or a text the compiler's refusal must contain; the header's text.
function(compile_case name expected text)
  set(dir "${WORK}/${name}")
  file(WRITE "${dir}/WebHostProcess.h" "${text}")
  file(WRITE "${dir}/use.cpp" "#include \"WebHostProcess.h\"\n")
  execute_process(COMMAND ${CXX} ${flags} "${dir}/use.cpp" RESULT_VARIABLE result ERROR_VARIABLE output)
  if(expected STREQUAL "ok")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${name}: expected to compile, got:\n${output}")
    endif()
  elseif(result EQUAL 0)
    message(SEND_ERROR "${name}: expected the compiler to refuse it")
  else()
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${name}: expected \"${expected}\" in:\n${output}")
    endif()
  endif()
endfunction()

string(FIND "${header}" "    Ended,\n};" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the phases' enum does not end with Ended")
endif()
compile_case(as-is ok "${header}")
string(REPLACE "    Ended,\n};" "    Paused,\n    Ended,\n};" paused "${header}")
compile_case(a-phase-without-its-row "every HostPhase has its row" "${paused}")
