# The updater program: a thin main over the window and engine libraries.
add_executable(Quorilan_Update ${CMAKE_CURRENT_LIST_DIR}/window/Main.cpp)
set_target_properties(Quorilan_Update PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QVPN_PROGRAM_DIR})
qvpn_warnings(Quorilan_Update)
target_link_libraries(Quorilan_Update PRIVATE updater_window)
