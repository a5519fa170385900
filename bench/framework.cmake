# The dialog framework against plain Qt Widgets: create, lay out and paint template 102's dialog;
# `--smoke` runs a few rounds only.
add_executable(bench_framework ${CMAKE_CURRENT_LIST_DIR}/framework/DialogBench.cpp)
qvpn_warnings(bench_framework)
target_link_libraries(bench_framework PRIVATE platform_framework_classes client_res)
