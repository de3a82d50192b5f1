# Compiler settings shared by every Vellora target.
#
# The tracker, pacer and feature arithmetic must give the same numbers on every
# build, so multiply-adds are never fused and no fast-math or -march is used.
add_library(vellora_options INTERFACE)
add_library(vellora::options ALIAS vellora_options)
target_compile_options(vellora_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers
  -ffp-contract=off -fno-fast-math)

if(VELLORA_SANITIZE)
  target_compile_options(vellora_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vellora_options INTERFACE -fsanitize=address,undefined)
endif()

if(VELLORA_THREAD_SANITIZE)
  target_compile_options(vellora_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vellora_options INTERFACE -fsanitize=thread)
endif()

# Fuzz builds instrument every library for libFuzzer's coverage and check it
# with the address and undefined-behaviour sanitizers; only the fuzz targets
# link libFuzzer's main (fuzz/CMakeLists.txt).
if(VELLORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELLORA_FUZZ needs clang (the fuzz preset selects it)")
  endif()
  target_compile_options(vellora_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(vellora_options INTERFACE -fsanitize=address,undefined)
endif()

# Every executable finds the bundled shared libraries in ../lib.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(VELLORA_RUNTIME_LIB_DIR "${PROJECT_BINARY_DIR}/lib")
file(MAKE_DIRECTORY "${VELLORA_RUNTIME_LIB_DIR}")
