# Finds every library Vellora builds against. scripts/setup.sh installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)

pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

# ONNX Runtime comes as a prebuilt shared library inside an npm package. We
# declare the entries we call ourselves, so only the library is needed. It is
# copied next to the executables (build/lib) and found through the run path.
set(VELLORA_ORT_LIBRARY
  "${PROJECT_SOURCE_DIR}/third_party/onnxruntime/node_modules/onnxruntime-node/bin/napi-v6/linux/x64/libonnxruntime.so.1"
  CACHE FILEPATH "libonnxruntime.so.1 of onnxruntime-node 1.24.3")
if(NOT EXISTS "${VELLORA_ORT_LIBRARY}")
  message(FATAL_ERROR "ONNX Runtime not found at ${VELLORA_ORT_LIBRARY}: run scripts/setup.sh")
endif()
file(COPY "${VELLORA_ORT_LIBRARY}" DESTINATION "${VELLORA_RUNTIME_LIB_DIR}")
add_library(onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime PROPERTIES
  IMPORTED_LOCATION "${VELLORA_RUNTIME_LIB_DIR}/libonnxruntime.so.1"
  IMPORTED_SONAME "libonnxruntime.so.1")
