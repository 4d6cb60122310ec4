# Benchmarks: bench/NAME_bench.cpp, Google Benchmark, optimised build.
find_package(benchmark REQUIRED)
file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*_bench.cpp)
foreach(src IN LISTS bench_sources)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE glasshound_lib benchmark::benchmark benchmark::benchmark_main)
  glasshound_warnings(${name})
endforeach()
