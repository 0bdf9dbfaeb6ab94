# Start-up of the tool beside a bare Tk window started the same way (bench_startup watches both
# through the X server). The bare window is not a bench_* program: `make bench` does not run it.
if(TARGET axion-qx)
  find_package(X11 REQUIRED)
  add_executable(bare_tk_window bare_tk_window.cpp)
  target_link_libraries(bare_tk_window PRIVATE tcltk)
  add_executable(bench_startup bench_startup.cpp)
  target_link_libraries(bench_startup PRIVATE X11::X11)
  target_compile_definitions(bench_startup PRIVATE AXION_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    AXION_TOOL="$<TARGET_FILE:axion-qx>" BARE_TK_WINDOW="$<TARGET_FILE:bare_tk_window>")
  add_dependencies(bench_startup axion-qx bare_tk_window)
endif()
