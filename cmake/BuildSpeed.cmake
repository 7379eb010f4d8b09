# Build speed on small machines (figures in docs/ARCHITECTURE.md, "Builds").
#
# - ccache through a launcher that sets base_dir and the sloppiness precompiled headers
#   need, and file paths mapped to the source root in debug info and __FILE__, so that
#   a fresh clone (anywhere) hits what another clone compiled.
# - No absolute path on the command line or in the headers of ordinary files: the few
#   files that need one include the generated BuildPaths.h (cmake/BuildPaths.cmake).
# - The platform and system libraries are shared libraries (CINEMA_SHARED_LIBS), so a
#   test executable links only its own objects instead of everything again.
# - The fastest linker at hand: lld, else gold.
# - One small precompiled header for the libraries and one for the tests (CINEMA_PCH),
#   each built once and reused by every target of its kind. A class's moc file is
#   compiled in the class's own .cpp (#include "moc_<name>.cpp" at its end), where the
#   headers are already read, not in one more file per library.

option(CINEMA_SHARED_LIBS "build the platform and system libraries as shared libraries" ON)
option(CINEMA_PCH "use precompiled headers" ON)
if(CINEMA_SHARED_LIBS)
  set(CINEMA_LIBRARY_TYPE SHARED)
else()
  set(CINEMA_LIBRARY_TYPE STATIC)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/ccache-launcher.in ${CMAKE_BINARY_DIR}/ccache-launcher @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_BINARY_DIR}/ccache-launcher)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_BINARY_DIR}/ccache-launcher)
endif()

add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)

include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld CINEMA_HAVE_LLD)
if(CINEMA_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
else()
  check_linker_flag(CXX -fuse-ld=gold CINEMA_HAVE_GOLD)
  if(CINEMA_HAVE_GOLD)
    add_link_options(-fuse-ld=gold)
  endif()
endif()

# Headers nearly every file of the libraries includes; angle brackets keep the
# generated header free of paths.
set(CINEMA_LIBRARY_PCH
  <QObject> <QString> <QList> <QHash> <QMap> <QPointer> <QVariant> <QUrl> <QDateTime>
  <QColor> <QImage> <QPainter> <QRectF> <QGraphicsObject>
  <QJsonObject> <QJsonArray> <QJsonValue>
  <algorithm> <functional> <memory> <optional>)
set(CINEMA_TEST_PCH ${CINEMA_LIBRARY_PCH} <gtest/gtest.h> <gmock/gmock.h> <QCoreApplication> <QSignalSpy>)

# Precompiles headers for target, or reuses the header precompiled for first_target.
function(cinema_precompile target first_target headers)
  if(NOT CINEMA_PCH)
    return()
  endif()
  if(target STREQUAL first_target)
    target_precompile_headers(${target} PRIVATE ${${headers}})
  else()
    target_precompile_headers(${target} REUSE_FROM ${first_target})
  endif()
  # Each class's .cpp includes its own moc file, so the file that gathers the others is
  # empty; with the header it would take seconds for nothing, once per target.
  get_target_property(binary_dir ${target} BINARY_DIR)
  set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
