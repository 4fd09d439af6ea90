# The fuzz smoke test: the libFuzzer targets built by clang in a tree of
# their own (this project configured with VURN_FUZZ), then each one run for
# a few seconds by fuzz/run_fuzz.sh. Without a clang that can build libFuzzer
# targets, the test is reported as skipped.
set(VURN_FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz target runs in the fuzz_smoke test")
find_program(VURN_FUZZ_CXX NAMES clang++)

set(vurn_fuzz_usable FALSE)
if(VURN_FUZZ_CXX)
  set(probe ${CMAKE_BINARY_DIR}/fuzz-probe.cpp)
  file(WRITE ${probe} "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
  execute_process(COMMAND ${VURN_FUZZ_CXX} -fsanitize=fuzzer,address ${probe} -o ${CMAKE_BINARY_DIR}/fuzz-probe
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(vurn_fuzz_usable TRUE)
  endif()
endif()

if(vurn_fuzz_usable)
  include(ExternalProject)
  set(fuzz_tree ${CMAKE_BINARY_DIR}/fuzz-targets)
  # The tree is built by a command of its own, outside the calling make's
  # job server, so it is told how many jobs to run.
  cmake_host_system_information(RESULT fuzz_jobs QUERY NUMBER_OF_LOGICAL_CORES)
  ExternalProject_Add(vurn_fuzz_tree
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${fuzz_tree}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${VURN_FUZZ_CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVURN_FUZZ=ON
               -DVURN_WERROR=${VURN_WERROR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${fuzz_tree} --target vurn_fuzz_targets --parallel ${fuzz_jobs}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  add_test(NAME fuzz_smoke
           COMMAND ${PROJECT_SOURCE_DIR}/fuzz/run_fuzz.sh ${VURN_FUZZ_SECONDS} ${fuzz_tree}/fuzz
                   ${CMAKE_BINARY_DIR}/fuzz-work)
else()
  add_test(NAME fuzz_smoke COMMAND sh -c "echo 'skipped: no clang++ that builds libFuzzer targets'; exit 77")
endif()
set_tests_properties(fuzz_smoke PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS fuzz)
