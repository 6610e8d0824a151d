# A small runner that calls one archiver library's command entry with one command line;
# bench/ziptar_bench.sh and bench/lha_bench.sh time it against the reference tools.
add_executable(archiver_run ${CMAKE_CURRENT_LIST_DIR}/archiver_run.cpp)
target_link_libraries(archiver_run PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(archiver_run PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
