# Strict warnings for our own targets only; third-party headers come in as system includes.
function(qvpn_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Werror -Wno-unused-parameter -Wno-missing-field-initializers
        $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
endfunction()

# A library of our own: strict warnings, headers found from the repository root.
function(qvpn_library target)
    add_library(${target} ${ARGN})
    qvpn_warnings(${target})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
