# Sanitizer builds of the whole tree, each in a build folder of its own:
#   -DKV_SANITIZE_ADDRESS=ON   AddressSanitizer with UndefinedBehaviorSanitizer
#   -DKV_SANITIZE_THREAD=ON    ThreadSanitizer
#   -DKV_BUILD_FUZZ=ON         the libFuzzer targets of tests/fuzz (clang only);
#                              implies KV_SANITIZE_ADDRESS and instruments every
#                              library for coverage, so that the same build
#                              also runs the tests
# tools/fuzz.sh and tools/tsan.sh build them and run the tests with their
# run-time options and the suppressions of tests/lsan.supp and tests/tsan.supp.
option(KV_SANITIZE_ADDRESS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KV_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
option(KV_BUILD_FUZZ "Build the libFuzzer targets (clang; implies KV_SANITIZE_ADDRESS)" OFF)

if(KV_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KV_BUILD_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(KV_SANITIZE_ADDRESS ON)
endif()
if(KV_SANITIZE_ADDRESS AND KV_SANITIZE_THREAD)
  message(FATAL_ERROR "KV_SANITIZE_ADDRESS and KV_SANITIZE_THREAD exclude each other")
endif()

set(kv_sanitize_flags)
if(KV_SANITIZE_ADDRESS)
  set(kv_sanitize_flags -fsanitize=address,undefined)
elseif(KV_SANITIZE_THREAD)
  set(kv_sanitize_flags -fsanitize=thread)
endif()
if(kv_sanitize_flags)
  # Readable stacks in the reports.
  add_compile_options(${kv_sanitize_flags} -fno-omit-frame-pointer)
  add_link_options(${kv_sanitize_flags})
endif()
if(KV_BUILD_FUZZ)
  # Coverage for the fuzzer everywhere; only the fuzz targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
