# Precompiled headers. Parsing the standard library and Qt is a large share of the build's CPU
# time, so the Qt targets reuse one of two sets precompiled once: "core" (standard library, Qt
# Core and Network) and "widgets" (core with Qt Gui and Widgets). GCC takes such a header in a
# target that defines more macros than the one that made it, as long as the headers never name
# them; these headers name none of the definitions that differ between targets (QT_*_LIB, the
# tests' QT_TESTCASE_*, which is why QtTest stays out), so a set serves every target built with
# the same flags. Each header is named with its module so that it resolves from any Qt target.
# Clang takes such a header without checking that a target's own macros leave it unchanged,
# so with it (the fuzz build, a few files) targets go without.
set(COBBLEWICK_PCH_CORE
  <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstring> <deque> <exception>
  <functional> <limits> <map> <memory> <mutex> <optional> <span> <string> <thread> <utility>
  <vector>
  <QtCore/qbytearray.h> <QtCore/qcoreapplication.h> <QtCore/qdatetime.h> <QtCore/qdir.h>
  <QtCore/qelapsedtimer.h> <QtCore/qfile.h> <QtCore/qhash.h> <QtCore/qjsonarray.h>
  <QtCore/qjsondocument.h> <QtCore/qjsonobject.h> <QtCore/qlist.h> <QtCore/qloggingcategory.h>
  <QtCore/qmutex.h> <QtCore/qobject.h> <QtCore/qpointer.h> <QtCore/qprocess.h> <QtCore/qset.h>
  <QtCore/qstandardpaths.h> <QtCore/qstring.h> <QtCore/qstringlist.h> <QtCore/qtemporarydir.h>
  <QtCore/qthread.h> <QtCore/qtimer.h> <QtCore/qurl.h> <QtCore/qurlquery.h> <QtCore/qvariant.h>
  <QtNetwork/qnetworkaccessmanager.h> <QtNetwork/qnetworkreply.h> <QtNetwork/qnetworkrequest.h>
)
set(COBBLEWICK_PCH_WIDGETS ${COBBLEWICK_PCH_CORE}
  <QtGui/qevent.h> <QtGui/qpainter.h> <QtGui/qpainterpath.h> <QtGui/qtextcursor.h>
  <QtGui/qtextdocument.h>
  <QtWidgets/qabstractbutton.h> <QtWidgets/qapplication.h> <QtWidgets/qboxlayout.h>
  <QtWidgets/qdialog.h> <QtWidgets/qframe.h> <QtWidgets/qlabel.h> <QtWidgets/qlineedit.h>
  <QtWidgets/qlistview.h> <QtWidgets/qmenu.h> <QtWidgets/qmessagebox.h>
  <QtWidgets/qplaintextedit.h> <QtWidgets/qpushbutton.h> <QtWidgets/qscrollarea.h>
  <QtWidgets/qscrollbar.h> <QtWidgets/qstackedwidget.h> <QtWidgets/qtoolbutton.h>
  <QtWidgets/qwidget.h>
)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # ccache refuses a compile that reads a precompiled header unless it may overlook the
  # header's macros and timestamps (the header is rebuilt, so it is always new).
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  # A target needs a source; the headers are what these two build.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch_host.cpp CONTENT "")
  foreach(set core widgets)
    add_library(cobblewick_pch_${set} OBJECT ${CMAKE_BINARY_DIR}/pch_host.cpp)
    set_target_properties(cobblewick_pch_${set} PROPERTIES AUTOMOC OFF)
    # Qt Core alone: GCC refuses the headers where a macro defined here (QT_GUI_LIB, say) is
    # not, and Qt Core's folder reaches the other modules' headers by their module path.
    target_link_libraries(cobblewick_pch_${set} PRIVATE Qt6::Core)
    string(TOUPPER ${set} SET)
    target_precompile_headers(cobblewick_pch_${set} PRIVATE ${COBBLEWICK_PCH_${SET}})
  endforeach()
endif()

# cobblewick_precompile(<target> [WIDGETS]): <target> reuses the core set, or the widgets set.
function(cobblewick_precompile target)
  cmake_parse_arguments(P "WIDGETS" "" "" ${ARGN})
  set(set core)
  if(P_WIDGETS)
    set(set widgets)
  endif()
  if(NOT TARGET cobblewick_pch_${set})
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM cobblewick_pch_${set})
  # A program's sources include their own moc output, which leaves its mocs_compilation.cpp
  # empty: loading the headers there would cost more than the file.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    get_target_property(dir ${target} BINARY_DIR)
    set_source_files_properties(${dir}/${target}_autogen/mocs_compilation.cpp
      TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
