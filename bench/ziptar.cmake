# ZIP and TAR packing against zip -6 and tar czf: a small runner that calls a library's
# command entry, driven by bench/ziptar_bench.sh.
add_executable(ziptar_run ${CMAKE_CURRENT_LIST_DIR}/ziptar_run.cpp)
target_link_libraries(ziptar_run PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(ziptar_run PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
