# Project helpers: warning flags, subsystem libraries and how executables link them.

# Flags every project target compiles with (third-party code keeps its own).
function(vd_target_flags target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if (VD_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
        _WIN32_WINNT=0x0501)
    # The test build (win64 with tests) reads the test realm's addresses and honours the
    # tests' switches; the product never does.
    if (VD_TESTS)
        target_compile_definitions(${target} PRIVATE VD_TEST_BUILD)
    endif()
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()

# vd_library(NAME [DIRS dir...] [OWN dir...] [FILES file...] [EXCLUDE dir-or-file...] [DEPS lib...]
#            [SYSLIBS lib...])
# A subsystem library made of every .cpp under its DIRS folders (relative to src/), of
# the .cpp files directly in its OWN folders, whose subfolders belong to other
# libraries, and of single FILES of a folder that another library owns. New files are
# picked up without editing a list, so modules can be added side by side.
function(vd_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;OWN;FILES;DEPS;SYSLIBS;EXCLUDE" ${ARGN})
    set(sources)
    foreach (file ${ARG_FILES})
        list(APPEND sources ${PROJECT_SOURCE_DIR}/src/${file})
    endforeach()
    foreach (dir ${ARG_DIRS})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    foreach (dir ${ARG_OWN})
        file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    # A folder or a single file.
    foreach (dir ${ARG_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/${dir}(/|$)")
    endforeach()
    add_library(${name} STATIC ${sources})
    vd_target_flags(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    set_property(GLOBAL PROPERTY VD_DEPS_${name} "${ARG_DEPS}")
    set_property(GLOBAL PROPERTY VD_SYSLIBS_${name} "${ARG_SYSLIBS}")
    set_property(GLOBAL APPEND PROPERTY VD_LIBRARIES ${name})
    set(dirs ${ARG_DIRS} ${ARG_OWN})
    set_property(GLOBAL PROPERTY VD_DIRS_${name} "${dirs}")
endfunction()

# Every library a library needs, itself first, each once.
function(vd_library_closure out)
    set(result)
    set(pending ${ARGN})
    while (pending)
        list(POP_FRONT pending lib)
        if (lib IN_LIST result)
            continue()
        endif()
        list(APPEND result ${lib})
        get_property(deps GLOBAL PROPERTY VD_DEPS_${lib})
        list(APPEND pending ${deps})
    endwhile()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# Links an executable against subsystem libraries. Whole archives, because modules
# register themselves from static initialisers that nothing else references.
function(vd_link target)
    vd_library_closure(libs ${ARGN})
    # A later call (a test folder's tests.cmake) adds only what is not linked yet: a
    # whole archive linked twice defines everything twice.
    get_property(linked TARGET ${target} PROPERTY VD_LINKED)
    if (linked)
        list(REMOVE_ITEM libs ${linked})
    endif()
    set_property(TARGET ${target} APPEND PROPERTY VD_LINKED ${libs})
    set(syslibs)
    foreach (lib ${libs})
        target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
        get_property(s GLOBAL PROPERTY VD_SYSLIBS_${lib})
        list(APPEND syslibs ${s})
    endforeach()
    list(REMOVE_DUPLICATES syslibs)
    target_link_libraries(${target} PRIVATE ${syslibs})
    # No mingw DLL needed beside the program.
    target_link_options(${target} PRIVATE -static)
endfunction()

# The library whose folder is the longest prefix of a path relative to src/.
function(vd_library_for_path out path)
    get_property(libs GLOBAL PROPERTY VD_LIBRARIES)
    set(best "")
    set(bestLen 0)
    foreach (lib ${libs})
        get_property(dirs GLOBAL PROPERTY VD_DIRS_${lib})
        foreach (dir ${dirs})
            string(LENGTH "${dir}" len)
            if ("${path}/" MATCHES "^${dir}/" AND len GREATER bestLen)
                set(best ${lib})
                set(bestLen ${len})
            endif()
        endforeach()
    endforeach()
    set(${out} ${best} PARENT_SCOPE)
endfunction()
