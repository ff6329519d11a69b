# The stand-in path-finding library (standin.cpp), test builds only, for both
# architectures: VD_PATHENGINE_DIR/PathEngine.dll for the x86_64 tests, and
# VD_PATHENGINE_DIR/i686/PathEngine.dll from the i686 compiler, which shows that its
# tables of member calls build for the product's architecture too (this machine cannot
# run it). Export ordinal 1 comes from a module definition per architecture: the i686
# name carries its stdcall decoration. The product never ships it: tools/run leaves it
# out, and a test points the client at the folder (PathEngineSetLibraryFolder).
set(VD_PATHENGINE_DIR ${CMAKE_BINARY_DIR}/pathengine)
set(standinSource ${CMAKE_CURRENT_LIST_DIR}/standin.cpp)

add_library(vd_pathengine_standin SHARED ${standinSource} ${CMAKE_CURRENT_LIST_DIR}/standin64.def)
target_compile_options(vd_pathengine_standin PRIVATE -Wall -Wextra -Werror)
target_link_options(vd_pathengine_standin PRIVATE -static)
set_target_properties(vd_pathengine_standin PROPERTIES PREFIX "" OUTPUT_NAME PathEngine
    RUNTIME_OUTPUT_DIRECTORY ${VD_PATHENGINE_DIR})

find_program(VD_I686_CXX i686-w64-mingw32-g++-posix REQUIRED)
set(standin32 ${VD_PATHENGINE_DIR}/i686/PathEngine.dll)
add_custom_command(OUTPUT ${standin32}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VD_PATHENGINE_DIR}/i686
    COMMAND ${VD_CCACHE_LAUNCHER} ${VD_I686_CXX} -std=c++17 -O2 -Wall -Wextra -Werror -shared -static
        -o ${standin32} ${standinSource} ${CMAKE_CURRENT_LIST_DIR}/standin32.def
    DEPENDS ${standinSource} ${CMAKE_CURRENT_LIST_DIR}/standin32.def
    COMMENT "Building the i686 stand-in path-finding library" VERBATIM)
add_custom_target(vd_pathengine_i686 ALL DEPENDS ${standin32})

# VD_PATHENGINE_DIR in the tests' environment, as the Windows path Wine maps it to.
function(vd_pathengine_environment)
    string(REPLACE "/" "\\" pathEngineWin "Z:${VD_PATHENGINE_DIR}")
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT "VD_PATHENGINE_DIR=${pathEngineWin}")
endfunction()
