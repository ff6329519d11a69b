set(CMAKE_C_COMPILER   ${VD_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VD_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${VD_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VD_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The compiler cache, shared by every clone and worktree of the project on a machine:
# CI builds each run in a fresh clone, so the cache key must not hold the clone's
# folder. Paths under the source folder reach the compiler relative to the build folder
# (so __FILE__ is the same in every clone too), and the working folder is left out of
# the key. The cache itself stays where ccache keeps it by default, in the user's
# cache folder (CCACHE_DIR overrides it, e.g. to measure a cold build).
find_program(VD_CCACHE ccache)
find_program(VD_ENV env)
if (VD_CCACHE AND VD_ENV)
    get_filename_component(VD_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
    set(VD_CCACHE_LAUNCHER ${VD_ENV} CCACHE_BASEDIR=${VD_SOURCE_ROOT} CCACHE_NOHASHDIR=1 ${VD_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER   ${VD_CCACHE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${VD_CCACHE_LAUNCHER})
endif()
