# Runs the build's include check on small made-up floors (cmake -P, from ctest):
#   -DCHECK=<source>/cmake/CheckFloor.cmake -DWORK=<scratch folder>
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")

# case name; expected: "ok" or a text the failure must contain; then file=content pairs.
# The made-up floor is store/, on platform/ and service/, unless FLOOR and ALLOWED are set.
set(FLOOR store)
set(ALLOWED store,platform,service)
function(check_case name expected)
  set(dir "${WORK}/${name}")
  set(sources)
  foreach(pair ${ARGN})
    string(REGEX MATCH "^[^=]+" file "${pair}")
    string(REGEX REPLACE "^[^=]+=" "" content "${pair}")
    string(REPLACE "|" "\n" content "${content}")
    file(WRITE "${dir}/${FLOOR}/${file}" "${content}\n")
    list(APPEND sources "${dir}/${FLOOR}/${file}")
  endforeach()
  list(JOIN sources "\n" sources_text)
  file(WRITE "${dir}/sources" "${sources_text}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DFLOOR=${FLOOR} -DALLOWED=${ALLOWED}
      -DSOURCES_FILE=${dir}/sources -DSTAMP=${dir}/stamp -P ${CHECK}
    RESULT_VARIABLE result ERROR_VARIABLE output)
  if(expected STREQUAL "ok")
    if(NOT result EQUAL 0 OR NOT EXISTS "${dir}/stamp")
      message(SEND_ERROR "${name}: expected to pass, got:\n${output}")
    endif()
  elseif(result EQUAL 0 OR EXISTS "${dir}/stamp")
    message(SEND_ERROR "${name}: expected to fail with \"${expected}\"")
  else()
    string(REGEX REPLACE "[ \n]+" " " flat "${output}")
    string(FIND "${flat}" "${expected}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${name}: expected \"${expected}\" in:\n${output}")
    endif()
  endif()
endfunction()

check_case(clean ok
  "KPBuy.h=#include \"service/KPUser.h\"|class KPBuy : public QObject {|    Q_OBJECT|};"
  "KPBuy.cpp=#include \"store/KPBuy.h\"|#include \"platform/ui/views/View.h\"|#include \"moc_KPBuy.cpp\""
  "KPNote.h=// A plain class: Q_OBJECT is not needed here.|struct KPNote {};")
check_case(wrong_way "KPBuy.cpp: includes album/KPAlbumViewController.h"
  "KPBuy.cpp=#include \"album/KPAlbumViewController.h\"")
check_case(moc_left_out "KPBuy.h: add #include \"moc_KPBuy.cpp\""
  "KPBuy.h=class KPBuy : public QObject {|    Q_OBJECT|};"
  "KPBuy.cpp=#include \"store/KPBuy.h\"")
check_case(gadget_left_out "KPOffer.h: add #include \"moc_KPOffer.cpp\""
  "KPOffer.h=struct KPOffer {|  Q_GADGET|};"
  "KPOffer.cpp=#include \"store/KPOffer.h\"|#include \"moc_KPBuy.cpp\"")
# Every spelling of an include reaches the check: angle brackets, and paths that climb
# out of the floor's folder.
check_case(angle_brackets "KPBuy.cpp: includes catalogue/KPRecommendModel.h"
  "KPBuy.cpp=#include <catalogue/KPRecommendModel.h>|#include <QString>")
check_case(climbing "KPBuy.cpp: includes ../catalogue/KPRecommendModel.h"
  "KPBuy.cpp=#include \"../catalogue/KPRecommendModel.h\"")
check_case(climbing_within "KPBuy.cpp: includes store/../service/KPUser.h"
  "KPBuy.cpp=#include \"store/../service/KPUser.h\"")
check_case(dot_path "KPBuy.cpp: includes ./album/KPAlbumControl.h"
  "KPBuy.cpp=#include \"./album/KPAlbumControl.h\"")
# The platform includes only itself.
set(FLOOR platform)
set(ALLOWED platform)
check_case(platform_clean ok
  "Window.cpp=#include \"platform/ui/Window.h\"|#include <QGraphicsView>|#include <zbar.h>")
check_case(platform_upward "Window.cpp: includes service/KPUser.h"
  "Window.cpp=#include \"platform/ui/Window.h\"|#include \"service/KPUser.h\"")
check_case(platform_into_program "WebView.cpp: includes webhost/WebHostMain.h"
  "WebView.cpp=#include \"webhost/WebHostMain.h\"")
# A program's folder stands on the platform alone.
set(FLOOR webhost)
set(ALLOWED webhost,platform)
check_case(program_clean ok
  "WebHostMain.cpp=#include \"platform/ui/web/WebHostProtocol.h\"|#include <QWebEngineView>")
check_case(program_upward "WebHostMain.cpp: includes ui/KPWebViewController.h"
  "WebHostMain.cpp=#include \"ui/KPWebViewController.h\"")
