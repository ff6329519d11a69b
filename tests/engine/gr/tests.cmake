# The image files against outside tools: image_files.py makes ImageMagick's, Pillow's
# and netpbm's files, runs this folder's program once (GrImageFiles.ForeignAndOwnDds and
# .ForeignAndOwnCommon) and once more with GDI+ switched off, and checks our files with
# Pillow, identify and djpeg. Debian's python3 holds Pillow (tools/setup installs it and
# the tools).
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME engine/gr/image_files
         COMMAND ${VD_REALM_LAUNCH} ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/engine/gr/image_files.py
                 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:test_engine_gr> ${CMAKE_BINARY_DIR}/image_files)
set_tests_properties(engine/gr/image_files PROPERTIES TIMEOUT ${VD_TEST_TIMEOUT} FIXTURES_REQUIRED crashlog)

# The built-in font's glyph records are checked against their source image, which the
# build copies beside the test program so that it runs from any folder.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/engine/gr/builtin_font.pgm ${CMAKE_CURRENT_BINARY_DIR}/builtin_font.pgm COPYONLY)

# The built-in font's glyph records and their source image are what the generator makes
# from Debian's DejaVu Sans (fonts-dejavu-core, with Pillow).
add_test(NAME engine/gr/builtin_font
         COMMAND ${VD_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tools/gen_builtin_font.py --check)
