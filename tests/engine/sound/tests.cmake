# The sound system's tests play files of the decoder's corpus, made by the fixture of
# tests/engine/sound/mp3/tests.cmake.
string(REPLACE "/" "\\" corpusWin "Z:${CMAKE_BINARY_DIR}/mp3corpus")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED mp3corpus)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_MP3_CORPUS=${corpusWin}")
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK registry)
# The sound tests open DirectSound and wave-out on the prefix's one ALSA device.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK sound)
# The stand-in outside music library, "ds_Veldrune.dll", in one folder per variant
# (VD_VELDRUNE names their parent folder). The tests point MusicPath in Wine's registry
# at them, hence the registry lock above.
set(veldruneDir ${CMAKE_BINARY_DIR}/veldrune)
foreach (variant good NO_VOLUME INIT_FAILS 8BIT OVERSIZED)
    add_library(veldrune_${variant} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/engine/sound/veldrune_standin.cc)
    target_compile_options(veldrune_${variant} PRIVATE -O1 -Wall -Wextra -Werror)
    target_compile_definitions(veldrune_${variant} PRIVATE VELDRUNE_${variant})
    target_link_options(veldrune_${variant} PRIVATE -static)
    set_target_properties(veldrune_${variant} PROPERTIES OUTPUT_NAME ds_Veldrune PREFIX ""
        RUNTIME_OUTPUT_DIRECTORY ${veldruneDir}/${variant} ARCHIVE_OUTPUT_DIRECTORY ${veldruneDir}/${variant})
    add_dependencies(test_engine_sound veldrune_${variant})
endforeach()
string(REPLACE "/" "\\" veldruneWin "Z:${veldruneDir}")
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_VELDRUNE=${veldruneWin}")
