# The fuzz targets built with the normal compiler around replay_main.cpp (no libFuzzer), one
# CTest test per target (label fuzz-replay): every seed corpus file (examples/, and
# fuzz/corpus/<target>/) and every saved finding (fuzz/reproducers/<target>/) runs under the
# target's own entry point, so a fixed finding stays fixed. The folders are read when the test
# runs (either may be absent): a new reproducer needs no new configure.
file(GLOB MSAKIT_REPLAY_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
foreach(source ${MSAKIT_REPLAY_SOURCES})
  get_filename_component(target ${source} NAME_WE)
  add_executable(replay_${target} ${source} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(replay_${target} PRIVATE msakit_static msakit_host)
  add_test(NAME fuzz_replay.${target}
           COMMAND replay_${target} ${PROJECT_SOURCE_DIR}/examples
                   ${PROJECT_SOURCE_DIR}/fuzz/corpus/${target}/
                   ${PROJECT_SOURCE_DIR}/fuzz/reproducers/${target}/)
  set_tests_properties(fuzz_replay.${target} PROPERTIES LABELS fuzz-replay)
endforeach()
