# qvpn_program(<subfolder>...): a program's folder. Adds the subfolders that hold code, in the order
# given (each after the ones it uses), then the program's main file from program.cmake.
function(qvpn_program)
    foreach(sub ${ARGN})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt)
            add_subdirectory(${sub})
        endif()
    endforeach()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/program.cmake)
        include(${CMAKE_CURRENT_SOURCE_DIR}/program.cmake)
    endif()
endfunction()
