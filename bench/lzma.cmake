# Our LZMA2 encoder against liblzma on the 7z writer's chunks: CPU, size, memory.
add_executable(lzma_bench ${CMAKE_CURRENT_LIST_DIR}/lzma_bench.cpp)
target_link_libraries(lzma_bench PRIVATE sevenzip32_core lzma)
set_target_properties(lzma_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
