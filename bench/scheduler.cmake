# One schedule pass over 100 cards.
if(benchmark_FOUND)
  add_executable(bench_schedule ${CMAKE_CURRENT_LIST_DIR}/schedule_bench.cpp)
  target_link_libraries(bench_schedule PRIVATE qd_scheduler_core benchmark::benchmark)
  set_target_properties(bench_schedule PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
endif()
