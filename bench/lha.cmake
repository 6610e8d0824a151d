# Packing speed and peak memory of libunlha32.so against jlha (a plain program; run it
# by hand: bench-bin/bench_lha_pack [megabytes]).
add_executable(bench_lha_pack ${CMAKE_CURRENT_LIST_DIR}/lha_pack.cpp)
target_include_directories(bench_lha_pack PRIVATE ${PROJECT_SOURCE_DIR}/archivers/unlha32 ${PROJECT_SOURCE_DIR}/archivers/common ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(bench_lha_pack PRIVATE QD_BIN_DIR="${QD_BIN_DIR}")
target_link_libraries(bench_lha_pack PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(bench_lha_pack unlha32)
set_target_properties(bench_lha_pack PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
