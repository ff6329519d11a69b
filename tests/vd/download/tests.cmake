# The built-in pictures' reference: tools/gen_dn_images.py writes each picture's blocks
# behind a DDS header and Pillow's decode of that file, once per build, before the
# tests compare the client's decoding with it. Pillow is Debian's python3-pil, which
# serves Debian's own python3.
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VD_DN_IMAGES_DIR ${CMAKE_BINARY_DIR}/dnimages)
add_test(NAME vd/download/images
         COMMAND ${VD_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tools/gen_dn_images.py --reference ${VD_DN_IMAGES_DIR})
set_tests_properties(vd/download/images PROPERTIES FIXTURES_SETUP dnimages TIMEOUT 300)
string(REPLACE "/" "\\" imagesWin "Z:${VD_DN_IMAGES_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED dnimages)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_DN_IMAGES=${imagesWin}")

# The committed pictures must be the ones the generator writes.
add_test(NAME dn_images COMMAND ${VD_PYTHON} ${PROJECT_SOURCE_DIR}/tools/gen_dn_images.py --check)
set_tests_properties(dn_images PROPERTIES TIMEOUT ${VD_TEST_TIMEOUT})

# One dialog test shows a window and reads what it shows.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK desktop)

# The install splash reads the program's registry key, which other tests write.
set_property(TEST ${folderTests} APPEND PROPERTY RESOURCE_LOCK registry)
