# Small functions so that a deliverable is a few lines of CMake.

# Folders beside the program.
set(KV_FOLDERS Plugins Components Views Editors Templates Help Analysis
    "IODevices/MidiCSIns" "Sample Projects" "Plugins/DrumKits")

function(kv_add_optional_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every direct subfolder of `parent` that has a CMakeLists.txt, sorted
# by name; a parent with its own CMakeLists.txt decides its order itself.
function(kv_add_subdirectories parent)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/CMakeLists.txt)
    add_subdirectory(${parent})
    return()
  endif()
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${parent}
       ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/${child}/CMakeLists.txt)
      add_subdirectory(${parent}/${child})
    endif()
  endforeach()
endfunction()

function(_kv_common target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# A shared class library that the program and the plug-ins link against
# (KVObjects, KVObjectsEx, KVComponents, ...): classes exported, lib prefix.
#   kv_class_library(NAME SOURCES ... LIBS ...)
function(kv_class_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  _kv_common(${name})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET default
    LIBRARY_OUTPUT_DIRECTORY ${KV_BIN}
    BUILD_RPATH "$ORIGIN")
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# A runtime library loaded by name with QLibrary (KVFactry, KVCmpEng,
# KVCmpDataDB, KVUndoDB, ...): no lib prefix, hidden but for its extern "C"
# getter; FOLDER puts it into a folder beside the program ("Editors").
# Tests may still link it directly.
#   kv_runtime_library(NAME [FOLDER dir] SOURCES ... LIBS ...)
function(kv_runtime_library name)
  cmake_parse_arguments(A "" "FOLDER" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  _kv_common(${name})
  set(out ${KV_BIN})
  set(rpath "$ORIGIN")
  if(A_FOLDER)
    set(out ${KV_BIN}/${A_FOLDER})
    set(rpath "$ORIGIN:$ORIGIN/..")
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${out}
    BUILD_RPATH "${rpath}")
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# A plug-in module found by a folder scan: MODULE library, no lib prefix,
# hidden visibility, extern "C" exports only.
#   kv_plugin(NAME FOLDER Components|Plugins|Views|Editors|... [SUFFIX .vdl]
#             SOURCES ... LIBS ...)
function(kv_plugin name)
  cmake_parse_arguments(A "" "FOLDER;SUFFIX;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  _kv_common(${name})
  set(out ${KV_BIN}/${A_FOLDER})
  if(A_OUTPUT_DIR)
    set(out ${A_OUTPUT_DIR})
  else()
    # The modules of the program's folder, for targets that load them all.
    set_property(GLOBAL APPEND PROPERTY KV_PROGRAM_MODULES ${name})
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${out}
    BUILD_RPATH "$ORIGIN:$ORIGIN/..:$ORIGIN/../..")
  if(A_SUFFIX)
    set_target_properties(${name} PROPERTIES SUFFIX ${A_SUFFIX})
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# The static core of a plug-in: its classes, which the module and the tests
# both link (a module cannot be linked).
#   kv_plugin_core(NAME SOURCES ... LIBS ...)
function(kv_plugin_core name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  _kv_common(${name})
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# An object plug-in of "Components" and an algorithm plug-in of "Plugins".
function(kv_object_plugin name)
  kv_plugin(${name} FOLDER Components ${ARGN})
endfunction()
function(kv_algorithm_plugin name)
  kv_plugin(${name} FOLDER Plugins ${ARGN})
endfunction()

# Copies the files of `source` matching `pattern` into `folder` beside the
# program, and removes from there the copies whose file the source no longer
# has (renamed or removed); the copies are appended to the list `copies` for
# a target to depend on.
#   kv_copy_beside_program(copies SOURCE FOLDER PATTERN)
function(kv_copy_beside_program copies source folder pattern)
  file(GLOB files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${source}/${pattern}")
  set(names "")
  set(made ${${copies}})
  foreach(file ${files})
    get_filename_component(name "${file}" NAME)
    list(APPEND names "${name}")
    set(copy "${KV_BIN}/${folder}/${name}")
    add_custom_command(OUTPUT "${copy}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${file}" "${copy}"
      DEPENDS "${file}" VERBATIM)
    list(APPEND made "${copy}")
  endforeach()
  file(GLOB stale LIST_DIRECTORIES false "${KV_BIN}/${folder}/${pattern}")
  foreach(copy ${stale})
    get_filename_component(name "${copy}" NAME)
    if(NOT name IN_LIST names)
      file(REMOVE "${copy}")
    endif()
  endforeach()
  set(${copies} ${made} PARENT_SCOPE)
endfunction()

# A GoogleTest executable registered with CTest; tests run from the build
# folder with the offscreen Qt platform.
#   kv_test(NAME [EACH_ALONE] SOURCES ... LIBS ...)
# EACH_ALONE: every test of the program is its own ctest test in a process of
# its own, for a program whose tests leave state behind that the next one
# stumbles over.
function(kv_test name)
  cmake_parse_arguments(A "EACH_ALONE" "" "SOURCES;LIBS" ${ARGN})
  # While several people work in one tree, a test list may name a file that
  # is not written yet; outside CI that test is left out with a warning so
  # that everyone else can still configure.
  foreach(src ${A_SOURCES})
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(NOT EXISTS ${src})
      if(DEFINED ENV{CI})
        message(FATAL_ERROR "${name}: missing source ${src}")
      endif()
      message(WARNING "${name} left out: missing source ${src}")
      return()
    endif()
  endforeach()
  add_executable(${name} ${A_SOURCES})
  # The tests' own code is built unoptimised, which takes a third of the
  # time; the code under test keeps the build's level.
  target_compile_options(${name} PRIVATE -Wall -Wno-unused-parameter -O0)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_BINARY_DIR}/tests)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${KV_BIN};${KV_BIN}/Editors")
  list(TRANSFORM A_LIBS REPLACE "^Qt6::Test$" kv_qttest)
  target_link_libraries(${name} PRIVATE ${A_LIBS} kv_qttest GTest::gtest GTest::gtest_main)
  if(A_EACH_ALONE)
    gtest_discover_tests(${name}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      DISCOVERY_TIMEOUT 60)
    return()
  endif()
  # One ctest test per program: its tests share one process, and only those
  # that do not pass there run again alone (tests/rungtest.sh), since
  # starting the program costs more than most of its tests.
  add_test(NAME ${name}
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/rungtest.sh $<TARGET_FILE:${name}>)
  # A whole program's tests may take longer than any one test did.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    SKIP_RETURN_CODE 77 TIMEOUT 1800)
  # The tests that drive the program and kvtool whole with the real modules;
  # the sanitizer pass of CI builds only these (target kv_program_tests).
  if(name MATCHES "^test_(korvane32_|kvtool)")
    set_property(GLOBAL APPEND PROPERTY KV_PROGRAM_TESTS ${name})
  endif()
endfunction()

# A Google Benchmark executable under bench/ (run by hand, not by CI).
function(kv_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
    BUILD_RPATH "${KV_BIN};${KV_BIN}/Editors")
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE KV_BIN_DIR="${KV_BIN}")
endfunction()
