# ferrule_module(NAME DIRS dir... DEPS target...)
# One static library per core module, built from the .cpp files of its
# folders. Modules list their dependencies so that no GUI, keychain or
# notification library can reach the core by accident.
function(ferrule_module name)
  cmake_parse_arguments(M "" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS M_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(ferrule_${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    # A module still being written has no sources yet.
    add_library(ferrule_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(ferrule_${name} ${scope} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(ferrule_${name} ${scope} ${M_DEPS})
endfunction()

# ferrule_tests(MODULE LIBS target... [LABEL label])
# One test program per folder of tests/, run by ctest test by test.
function(ferrule_tests module)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${module}_tests ${sources})
  target_include_directories(${module}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${module}_tests PRIVATE ${T_LIBS} ferrule_testkit GTest::gtest_main)
  gtest_discover_tests(${module}_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "FERRULE_BIN=$<TARGET_FILE_DIR:ferrule>/ferrule")
endfunction()
