# Every header compiles alone: each header of the source folders (and each generated
# one) gets a file of its own in the build folder, `#include "path/X.h"` and nothing
# else, compiled without the precompiled header with the include folders, definitions,
# options and libraries of the target the header belongs to. A header that leans on
# what its includer happened to include first then fails the build. The files of one
# target's headers form an OBJECT library, headers_<target>, built with everything
# (and together by the target header-check); their text is the same in every clone,
# so ccache serves them like any other file. Included last by the root CMakeLists.txt,
# once every target exists. Part of the tests' build: off with BUILD_TESTING, or alone
# with -DCINEMA_HEADER_CHECK=OFF.
#
# The target of a header: the first target that lists it among its sources, else the
# first with a source in the header's folder or the nearest folder above it. A header
# of none fails the configure. The benchmarks' headers are left out when the
# benchmarks are not built.

option(CINEMA_HEADER_CHECK "compile every header alone in a file of its own (with the tests)" ON)
if(NOT CINEMA_HEADER_CHECK OR NOT BUILD_TESTING)
  return()
endif()

function(_cinema_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    _cinema_targets_in(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Which target owns each listed header and each folder of sources (first come).
_cinema_targets_in(${CMAKE_SOURCE_DIR} _targets)
foreach(_target ${_targets})
  get_target_property(_type ${_target} TYPE)
  if(NOT _type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
     OR _target MATCHES "^headers_")
    continue()
  endif()
  get_target_property(_sources ${_target} SOURCES)
  get_target_property(_dir ${_target} SOURCE_DIR)
  foreach(_source ${_sources})
    if(_source MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(_source ${_source} ABSOLUTE BASE_DIR ${_dir})
    if(_source MATCHES "\\.h$" AND NOT DEFINED "_owner_of_${_source}")
      set("_owner_of_${_source}" ${_target})
    endif()
    get_filename_component(_folder ${_source} DIRECTORY)
    if(NOT DEFINED "_owner_in_${_folder}")
      set("_owner_in_${_folder}" ${_target})
    endif()
  endforeach()
endforeach()

# The headers: those of every folder at the source root but the build folders, and the
# generated ones (BuildPaths.h is written when the build files are).
file(GLOB _top LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*)
set(_globs)
foreach(_folder ${_top})
  set(_path ${CMAKE_SOURCE_DIR}/${_folder})
  if(IS_DIRECTORY ${_path} AND NOT _folder MATCHES "^\\." AND NOT _path STREQUAL CMAKE_BINARY_DIR
     AND NOT EXISTS ${_path}/CMakeFiles)
    list(APPEND _globs ${_path}/*.h)
  endif()
endforeach()
file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${_globs})
set(_generated ${CMAKE_BINARY_DIR}/generated)
set(_generated_headers)
if(IS_DIRECTORY ${_generated})
  file(GLOB_RECURSE _generated_headers ${_generated}/*.h)
  list(APPEND _generated_headers ${_generated}/BuildPaths.h)
  list(REMOVE_DUPLICATES _generated_headers)
endif()

set(_owners)
set(_orphans)
foreach(_header ${_headers} ${_generated_headers})
  string(FIND "${_header}" "${_generated}/" _in_generated)
  string(FIND "${_header}" "${CMAKE_SOURCE_DIR}/bench/" _in_bench)
  if(DEFINED "_owner_of_${_header}")
    set(_owner ${_owner_of_${_header}})
  elseif(_in_generated EQUAL 0)
    # Generated headers are reached through the platform's include folders.
    set(_owner platform)
  else()
    set(_owner)
    get_filename_component(_folder ${_header} DIRECTORY)
    while(NOT _owner AND NOT _folder STREQUAL CMAKE_SOURCE_DIR)
      if(DEFINED "_owner_in_${_folder}")
        set(_owner ${_owner_in_${_folder}})
      endif()
      get_filename_component(_folder ${_folder} DIRECTORY)
    endwhile()
  endif()
  if(NOT _owner)
    if(NOT _in_bench EQUAL 0 OR TARGET cinema-bench)
      list(APPEND _orphans ${_header})
    endif()
    continue()
  endif()
  if(_in_generated EQUAL 0)
    file(RELATIVE_PATH _path ${_generated} ${_header})
    set(_unit ${CMAKE_BINARY_DIR}/headers/generated/${_path}.cpp)
  else()
    file(RELATIVE_PATH _path ${CMAKE_SOURCE_DIR} ${_header})
    set(_unit ${CMAKE_BINARY_DIR}/headers/${_path}.cpp)
  endif()
  # Written only when its text changes, so a configure leaves the built objects be.
  file(CONFIGURE OUTPUT ${_unit} CONTENT "#include \"${_path}\"\n" @ONLY)
  list(APPEND _owners ${_owner})
  list(APPEND "_units_of_${_owner}" ${_unit})
endforeach()
if(_orphans)
  list(JOIN _orphans "\n  " _text)
  message(FATAL_ERROR "These headers belong to no target (list each among the sources of the "
    "target that includes it, or keep it in that target's folder), so nothing checks that "
    "they compile alone:\n  ${_text}")
endif()

add_custom_target(header-check)
list(REMOVE_DUPLICATES _owners)
foreach(_owner ${_owners})
  string(MAKE_C_IDENTIFIER "headers_${_owner}" _check)
  add_library(${_check} OBJECT ${_units_of_${_owner}})
  set_target_properties(${_check} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
    DISABLE_PRECOMPILE_HEADERS ON)
  # The owner's settings with all its libraries bring (evaluated where the owner was
  # made, whose imported targets may be its folder's own), and the libraries seen from
  # here, whose include folders then stay system folders (their warnings are not ours).
  foreach(_property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    set_property(TARGET ${_check} APPEND PROPERTY ${_property} "$<TARGET_PROPERTY:${_owner},${_property}>")
  endforeach()
  get_target_property(_links ${_owner} LINK_LIBRARIES)
  foreach(_link ${_links})
    if(_link MATCHES "^\\$<" OR (TARGET ${_link} AND NOT _link MATCHES "^::@"))
      target_link_libraries(${_check} PRIVATE ${_link})
    endif()
  endforeach()
  # A header is included by its path from the source root, whatever else the target
  # has on its include path.
  target_include_directories(${_check} PRIVATE ${CMAKE_SOURCE_DIR})
  add_dependencies(header-check ${_check})
endforeach()
