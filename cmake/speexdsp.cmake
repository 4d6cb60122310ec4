# The SpeexDSP resampler (BSD-3-Clause, third_party/speexdsp/COPYING), built
# from its own source as a static library: only resample.c, with the
# library's own settings and without our warning flags.
#
# GLASSHOUND_SPEEXDSP_SOURCE is the folder of an unpacked speexdsp 1.2.1
# release tarball (./dev fetches, checks and unpacks Debian's original
# tarball into build/third_party by itself). Where it is empty and not there,
# an installed speexdsp is looked for instead (for example vcpkg's
# "speexdsp" port with its toolchain file).
set(GLASSHOUND_SPEEXDSP_SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/build/third_party/speexdsp-1.2.1"
    CACHE PATH "Folder of the unpacked speexdsp 1.2.1 source tarball")

if(EXISTS "${GLASSHOUND_SPEEXDSP_SOURCE}/libspeexdsp/resample.c")
  add_library(speex_resampler STATIC "${GLASSHOUND_SPEEXDSP_SOURCE}/libspeexdsp/resample.c")
  # Built as a part of this program: the symbols carry a prefix of ours, so a
  # speexdsp linked in elsewhere cannot clash with them.
  target_compile_definitions(speex_resampler PUBLIC OUTSIDE_SPEEX RANDOM_PREFIX=glasshound_speex
                                             PRIVATE FLOATING_POINT EXPORT=)
  # Its SSE kernels where every processor has them (all of x86-64; the
  # intrinsics are the same for every compiler): the filter is the sound
  # path's main cost, and they take less than half of the plain C kernels'
  # time (bench/resampler_bench.cpp). Other processors get the plain C kernels.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x64)$")
    target_compile_definitions(speex_resampler PRIVATE USE_SSE)
  endif()
  target_include_directories(speex_resampler PRIVATE "${GLASSHOUND_SPEEXDSP_SOURCE}/include/speex")
  target_include_directories(speex_resampler SYSTEM PUBLIC "${GLASSHOUND_SPEEXDSP_SOURCE}/include")
  if(NOT MSVC)
    target_compile_options(speex_resampler PRIVATE -w)
    target_link_libraries(speex_resampler PUBLIC m)
  endif()
  set_target_properties(speex_resampler PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
else()
  find_path(SPEEXDSP_INCLUDE_DIR speex/speex_resampler.h)
  find_library(SPEEXDSP_LIBRARY NAMES speexdsp libspeexdsp)
  if(NOT SPEEXDSP_INCLUDE_DIR OR NOT SPEEXDSP_LIBRARY)
    message(FATAL_ERROR
      "The SpeexDSP resampler is missing: set GLASSHOUND_SPEEXDSP_SOURCE to an unpacked "
      "speexdsp-1.2.1 source tarball, or install speexdsp (e.g. vcpkg install speexdsp).")
  endif()
  add_library(speex_resampler INTERFACE)
  target_include_directories(speex_resampler SYSTEM INTERFACE "${SPEEXDSP_INCLUDE_DIR}")
  target_link_libraries(speex_resampler INTERFACE "${SPEEXDSP_LIBRARY}")
endif()
