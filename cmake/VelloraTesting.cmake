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

# Tests labelled gui need this fixture: a window manager on the tests'
# display for as long as they run (tests/CMakeLists.txt).
set(VELLORA_WINDOW_MANAGER_FIXTURE window_manager)
# Tests on the tests' one display run one at a time: a window of one test can
# cover another's, take its keyboard focus or catch its pointer presses.
set(VELLORA_SHARED_DISPLAY_PROPERTIES
  FIXTURES_REQUIRED ${VELLORA_WINDOW_MANAGER_FIXTURE} RESOURCE_LOCK display)

# vellora_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#                  [SERIAL <gtest filter>] [OWN_DISPLAY])
# Builds one GoogleTest executable and registers each of its tests with CTest.
# The tests SERIAL matches run while no other test runs. Tests labelled gui
# use the tests' shared display, unless OWN_DISPLAY says they start their own.
function(vellora_add_test)
  if(NOT VELLORA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(arg "OWN_DISPLAY" "NAME;TIMEOUT;SERIAL" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${arg_NAME} ${arg_SOURCES})
  target_link_libraries(${arg_NAME} PRIVATE ${arg_LIBS} GTest::gtest GTest::gmock GTest::gtest_main vellora::options)
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  set(properties TIMEOUT ${arg_TIMEOUT})
  if("gui" IN_LIST arg_LABELS AND NOT arg_OWN_DISPLAY)
    list(APPEND properties ${VELLORA_SHARED_DISPLAY_PROPERTIES})
  endif()
  if(arg_SERIAL)
    gtest_discover_tests(${arg_NAME} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${arg_SERIAL}"
      TEST_LIST ${arg_NAME}_PARALLEL PROPERTIES ${properties})
    gtest_discover_tests(${arg_NAME} DISCOVERY_TIMEOUT 60 TEST_FILTER "${arg_SERIAL}"
      TEST_LIST ${arg_NAME}_SERIAL PROPERTIES RUN_SERIAL TRUE ${properties})
    set(lists ${arg_NAME}_PARALLEL ${arg_NAME}_SERIAL)
  else()
    gtest_discover_tests(${arg_NAME} DISCOVERY_TIMEOUT 60 TEST_LIST ${arg_NAME}_TESTS
      PROPERTIES ${properties})
    set(lists ${arg_NAME}_TESTS)
  endif()
  # The discovered tests get PROPERTIES as one flat list, so an environment of
  # several entries, or several labels, are set afterwards.
  set(after "")
  if(arg_ENVIRONMENT)
    string(APPEND after " ENVIRONMENT [==[${arg_ENVIRONMENT}]==]")
  endif()
  if(arg_LABELS)
    string(APPEND after " LABELS [==[${arg_LABELS}]==]")
  endif()
  if(after)
    vellora_set_after_discovery(${arg_NAME} "${lists}" "${after}")
  endif()
endfunction()

# vellora_set_after_discovery(<target> <lists> <properties>)
# Sets <properties> (text of set_tests_properties arguments) on the tests
# gtest_discover_tests put in each of <lists>, from a file CTest reads after
# discovery.
function(vellora_set_after_discovery target lists properties)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
  set(body "")
  foreach(list IN LISTS lists)
    string(APPEND body "if(${list})\n"
      "  set_tests_properties(\${${list}} PROPERTIES${properties})\n"
      "endif()\n")
  endforeach()
  file(WRITE "${script}" "${body}")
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
