# Helpers for tests and benchmarks. Test executables live in build/bin so that
# the run path $ORIGIN/../lib finds the bundled ONNX Runtime.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
set(CMAKE_BUILD_RPATH "$ORIGIN/../lib")
set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib")

if(VELLORA_BUILD_TESTS OR VELLORA_FUZZ)
  enable_testing()
endif()
if(VELLORA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(VELLORA_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# vellora_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# Builds one GoogleTest executable and registers each of its tests with CTest.
function(vellora_add_test)
  if(NOT VELLORA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(arg "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${arg_NAME} ${arg_SOURCES})
  target_link_libraries(${arg_NAME} PRIVATE ${arg_LIBS} GTest::gtest GTest::gmock GTest::gtest_main vellora::options)
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  set(properties TIMEOUT ${arg_TIMEOUT})
  if(arg_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${arg_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  if(arg_LABELS)
    vellora_label_discovered_tests(${arg_NAME} ${arg_LABELS})
  endif()
endfunction()

# vellora_label_discovered_tests(<target> <labels...>)
# Gives every test gtest_discover_tests found in <target> the labels. (Its
# PROPERTIES argument can carry only one label: it splits lists.) Runs when
# CTest reads the tests, after the discovered list is known.
function(vellora_label_discovered_tests target)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(WRITE "${script}"
    "if(DEFINED ${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${ARGN}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# vellora_add_benchmark(NAME <name> SOURCES <files...> LIBS <targets...>)
function(vellora_add_benchmark)
  if(NOT VELLORA_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(arg "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${arg_NAME} ${arg_SOURCES})
  target_link_libraries(${arg_NAME} PRIVATE ${arg_LIBS} benchmark::benchmark vellora::options)
endfunction()
