# Run by the build for each library (cmake -P): fails when a source of FLOOR includes
# a folder of the project it may not use. The floors, lowest first, and the folders a
# floor may include are set in the root CMakeLists.txt (cinema_add_floor).
#
#   -DFLOOR=album -DALLOWED=album,platform,service,ui,… -DSOURCES_FILE=… -DSTAMP=…
cmake_policy(VERSION 3.25)
string(REPLACE "," ";" ALLOWED "${ALLOWED}")
file(STRINGS "${SOURCES_FILE}" sources)
set(project_folders platform service ui purchase common catalogue account store album player search personal shell
    tests tools bench app)
set(faults)
foreach(source ${sources})
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    string(REGEX MATCH "^[^/]+" folder "${included}")
    if(included MATCHES "/" AND folder IN_LIST project_folders AND NOT folder IN_LIST ALLOWED)
      list(APPEND faults "${source}: includes ${included}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN ALLOWED ", " allowed_text)
  list(JOIN faults "\n  " fault_text)
  message(FATAL_ERROR "${FLOOR} may include only ${allowed_text}:\n  ${fault_text}")
endif()
file(TOUCH "${STAMP}")
