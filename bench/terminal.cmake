# The terminal window's responsiveness while a polling job streams results into it. Needs a
# display: xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/bench_terminal
if(TARGET axion_terminal)
  add_executable(bench_terminal ${CMAKE_CURRENT_LIST_DIR}/bench_terminal.cpp)
  target_link_libraries(bench_terminal PRIVATE axion_terminal)
endif()
