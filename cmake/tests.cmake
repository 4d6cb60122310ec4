# GoogleTest: built from the source that the Debian package ships (so that it is
# compiled with our sanitizers and for the cross target), else an installed one.
set(GLASSHOUND_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
if(EXISTS ${GLASSHOUND_GTEST_SOURCE}/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${GLASSHOUND_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(gtest_main_target gtest_main)
  set(gmock_target gmock)
else()
  find_package(GTest REQUIRED)
  set(gtest_main_target GTest::gtest_main)
  set(gmock_target GTest::gmock)
endif()
enable_testing()

# tests/SUBSYSTEM/NAME_test.cpp are platform-neutral and run in every build;
# NAME_threads_test.cpp are the threading tests (also run under ThreadSanitizer);
# NAME_win_test.cpp need Windows and run under Wine.
file(GLOB neutral_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*/*_test.cpp)
list(FILTER neutral_tests EXCLUDE REGEX "/tests/(e2e|driver)/")
set(win_tests ${neutral_tests})
list(FILTER win_tests INCLUDE REGEX "_win_test\\.cpp$")
# NAME_sound_win_test.cpp make their sound devices before the process first
# asks Windows for endpoints (Wine lists them once per process): a program of
# their own.
set(sound_tests ${win_tests})
list(FILTER sound_tests INCLUDE REGEX "_sound_win_test\\.cpp$")
list(FILTER win_tests EXCLUDE REGEX "_sound_win_test\\.cpp$")
list(FILTER neutral_tests EXCLUDE REGEX "_win_test\\.cpp$")
set(thread_tests ${neutral_tests})
list(FILTER thread_tests INCLUDE REGEX "_threads_test\\.cpp$")
# Shared test helpers; NAME_win.cpp ones only in the Windows build.
file(GLOB test_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
if(WIN32)
  # The driver of the real program serves every Windows test.
  file(GLOB driver_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/driver/*.cpp)
  list(APPEND test_support ${driver_sources})
else()
  list(FILTER test_support EXCLUDE REGEX "_win\\.cpp$")
endif()

# On Windows the test programs live in a folder of their own, with the
# simulated card library and a copy of the program beside them: the program
# looks for the card maker's library next to itself first, so the program in
# the build folder itself must never find the simulated one.
if(WIN32)
  set(test_bin ${CMAKE_BINARY_DIR}/tests)
else()
  set(test_bin ${CMAKE_BINARY_DIR})
endif()

function(glasshound_test_exe name)
  add_executable(${name} ${ARGN} ${test_support})
  target_link_libraries(${name} PRIVATE glasshound_lib ${gmock_target} ${gtest_main_target})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  glasshound_warnings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${test_bin})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
endfunction()

if(GLASSHOUND_THREAD_TESTS_ONLY)
  if(thread_tests)
    glasshound_test_exe(thread_tests ${thread_tests})
  endif()
elseif(WIN32)
  # Under Wine: the Windows-layer tests, and the platform-neutral ones once more
  # as compiled by MinGW.
  glasshound_test_exe(windows_tests ${win_tests} ${neutral_tests})
  # Both programs read pictures back from the one virtual screen, where the
  # other's windows would cover theirs: they take turns.
  set_tests_properties(windows_tests PROPERTIES TIMEOUT 600 RESOURCE_LOCK screen)
  # The simulated card library, next to the test programs and the copy of the
  # program they start, where the program looks for the card maker's library
  # first. Two variants in folders of their own: one without a capture
  # function, one whose initialisation fails. A test artefact: never installed.
  function(glasshound_fake_card target folder)
    add_library(${target} SHARED tests/fake_card/fake_card_win.cpp)
    target_link_libraries(${target} PRIVATE glasshound_lib)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    glasshound_warnings(${target})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME LibMWCapture PREFIX "" IMPORT_PREFIX "${target}_"
                          RUNTIME_OUTPUT_DIRECTORY ${folder}
                          ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fake_card/import/${target})
    if(MINGW)
      target_link_options(${target} PRIVATE -static)
    endif()
    if(NOT MSVC)
      # The exports are declared by the program's own function types only.
      target_compile_options(${target} PRIVATE -Wno-missing-declarations)
    endif()
    target_compile_definitions(${target} PRIVATE ${ARGN})
  endfunction()
  glasshound_fake_card(fake_card ${test_bin})
  glasshound_fake_card(fake_card_no_capture_status ${test_bin}/fake_card/no_capture_status
                       FAKE_CARD_WITHOUT_CAPTURE_STATUS)
  glasshound_fake_card(fake_card_init_fails ${test_bin}/fake_card/init_fails FAKE_CARD_INIT_FAILS)
  # The copy of the program that the whole-program tests and the measuring
  # programs start.
  add_custom_target(program_for_tests
                    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:windows_tests>
                    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:glasshound> $<TARGET_FILE_DIR:windows_tests>
                    VERBATIM)
  add_dependencies(program_for_tests glasshound)
  add_dependencies(windows_tests fake_card fake_card_no_capture_status fake_card_init_fails)
  # Measuring programs that run under Wine (not tests): bench/NAME_measure_win.cpp,
  # with their shared support (the allocation count, starting the program) and
  # the helpers that drive the sound server and the simulated card.
  file(GLOB measure_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*_measure_win.cpp)
  foreach(src IN LISTS measure_sources)
    get_filename_component(name ${src} NAME_WE)
    string(REGEX REPLACE "_win$" "" name ${name})
    add_executable(${name} ${src} bench/measure_support_win.cpp tests/support/unix_sound_win.cpp
                           tests/support/test_files_win.cpp tests/support/fake_card_win.cpp)
    target_link_libraries(${name} PRIVATE glasshound_lib)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE GLASSHOUND_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    glasshound_warnings(${name})
    if(MINGW)
      target_link_options(${name} PRIVATE -municode)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${test_bin})
    add_dependencies(${name} fake_card program_for_tests)
  endforeach()
  # The bare viewer the program is measured against (bench/viewer_compare.py),
  # and the picture passes priced on their own, offscreen (bench/pass_cost.py).
  foreach(name IN ITEMS bare_viewer pass_cost)
    add_executable(${name} bench/${name}_win.cpp)
    target_link_libraries(${name} PRIVATE glasshound_lib)
    glasshound_warnings(${name})
    if(MINGW)
      target_link_options(${name} PRIVATE -municode)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${test_bin})
  endforeach()
  if(sound_tests)
    # Sound endpoints are made per test in the one sound server; the whole-program
    # sound tests make theirs too, so the two take turns.
    glasshound_test_exe(sound_tests ${sound_tests})
    set_tests_properties(sound_tests PROPERTIES TIMEOUT 300 RESOURCE_LOCK sound)
  endif()
  # The whole program, driven from outside like a user would.
  file(GLOB e2e_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/*_test.cpp)
  if(e2e_tests)
    glasshound_test_exe(program_tests ${e2e_tests})
    add_dependencies(program_tests program_for_tests fake_card)
    # The whole-program tests start the repository's tools (the test card's sound).
    target_compile_definitions(program_tests PRIVATE GLASSHOUND_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    set_tests_properties(program_tests PROPERTIES TIMEOUT 1200 RESOURCE_LOCK "screen;sound")
  endif()
else()
  glasshound_test_exe(native_tests ${neutral_tests})
endif()
