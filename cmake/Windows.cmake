# What the Windows build needs beyond the Linux one: the Windows headers in their lean form,
# and GoogleTest built from Debian's source package where no GoogleTest for the target exists.
enable_language(RC)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# Test programs of a cross build run under wine, in a prefix of the build's own.
if(CMAKE_CROSSCOMPILING)
  set(CORVANA_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix CACHE PATH
      "The wine prefix the Windows tests run in (made at the first run)")
  # The desktop holder is built with the tests (tests/win32).
  set(CORVANA_DESKTOP_HOLD ${PROJECT_BINARY_DIR}/bin/desktophold.exe)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine-run --hold
      ${CORVANA_DESKTOP_HOLD} ${CORVANA_WINEPREFIX})
endif()

macro(corvana_windows_gtest)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    set(CORVANA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")
    if(NOT EXISTS ${CORVANA_GTEST_SOURCE}/CMakeLists.txt)
      message(FATAL_ERROR "no GoogleTest for Windows: install Debian's googletest (source)")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(${CORVANA_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(lib gtest gtest_main gmock)
      if(NOT TARGET GTest::${lib})
        add_library(GTest::${lib} ALIAS ${lib})
      endif()
    endforeach()
  endif()
endmacro()
set(CORVANA_WINDOWS_TOOLS "" CACHE STRING "The tools/ folders built for Windows")

# The Qt for Windows of a build with the windows (cmake/qt-windows/build-qt.sh) and the
# compiler's run-time DLLs that Qt and the programs share: copied beside the programs in the
# build tree, so that they start there as where they are installed, and installed with them.
# The offscreen platform plugin and the test library are the tests' only.
function(corvana_windows_qt_runtime)
  if(NOT TARGET Qt6::Widgets)
    return()
  endif()
  set(qt_bin ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS})
  set(qt_plugins ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS})
  set(dlls ${qt_bin}/Qt6Core.dll ${qt_bin}/Qt6Gui.dll ${qt_bin}/Qt6Widgets.dll)
  foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "the compiler's run-time ${name} is not to be found")
    endif()
    list(APPEND dlls ${path})
  endforeach()
  set(plugins platforms/qwindows.dll imageformats/qgif.dll styles/qwindowsvistastyle.dll)
  set(test_plugins platforms/qoffscreen.dll)

  file(COPY ${dlls} ${qt_bin}/Qt6Test.dll DESTINATION ${PROJECT_BINARY_DIR}/bin)
  foreach(p ${plugins} ${test_plugins})
    get_filename_component(dir ${p} DIRECTORY)
    file(COPY ${qt_plugins}/${p} DESTINATION ${PROJECT_BINARY_DIR}/bin/${dir})
  endforeach()

  install(FILES ${dlls} DESTINATION ${CORVANA_PROGRAM_DIR})
  foreach(p ${plugins})
    get_filename_component(dir ${p} DIRECTORY)
    install(FILES ${qt_plugins}/${p} DESTINATION ${CORVANA_PROGRAM_DIR}/${dir})
  endforeach()
endfunction()
