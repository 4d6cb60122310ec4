# libFuzzer targets: fuzz/NAME_fuzz.cpp. As tests, each runs for a fixed budget
# on its seed corpus (fuzz/corpus/NAME, if present).
enable_testing()
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(src IN LISTS fuzz_sources)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE glasshound_lib)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  glasshound_warnings(${name})
  set(work ${CMAKE_BINARY_DIR}/corpus/${name})
  file(MAKE_DIRECTORY ${work})
  set(seeds)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
  # The budget can be changed per run with GLASSHOUND_FUZZ_SECONDS.
  add_test(NAME ${name}
           COMMAND sh -c "exec \"$0\" -max_total_time=\${GLASSHOUND_FUZZ_SECONDS:-${GLASSHOUND_FUZZ_SECONDS}} -rss_limit_mb=2048 -print_final_stats=1 \"$@\""
                   $<TARGET_FILE:${name}> ${work} ${seeds})
endforeach()
