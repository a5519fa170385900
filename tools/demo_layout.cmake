# Where the client window's controls are, for the demo that clicks and types at the real program.
add_executable(qvpn_demo_layout ${CMAKE_CURRENT_LIST_DIR}/demo/window_layout/WindowLayout.cpp)
qvpn_warnings(qvpn_demo_layout)
target_link_libraries(qvpn_demo_layout PRIVATE client_shell)
