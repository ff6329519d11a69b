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

# The self-update tests start a helper program that starts as the program does
# (dnhelper.cc), built as program file 0x20002 (the realm's default) and 0x20003, and
# written to VD_DN_HELPER as:
#   old.exe, new.exe    the two, signed by the realm's signer (tests/support/portal)
#   old-unsigned.exe    the first unsigned
#   new-other.exe       the second signed by the other signer
#   new-unsigned.exe    the second unsigned
#   new-flipped.exe     the second signed, with one byte of its code changed afterwards
#   new-older.exe       the second restamped one build older, then signed
#   new-product.exe     the second restamped as another product, then signed
# with the audio kit the program loads ("fmodkit.dll") beside them, which a test puts
# beside the helper it runs as the program does beside the program. Both helpers carry
# the program's version resource.
set(dnHelperDir ${CMAKE_BINARY_DIR}/dnhelper)
foreach (helper "old;0x20002" "new;0x20003")
    list(GET helper 0 helperName)
    list(GET helper 1 helperId)
    set(helperTarget vd_dnhelper_${helperName})
    add_executable(${helperTarget} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/dnhelper.cc)
    vd_target_flags(${helperTarget})
    target_compile_options(${helperTarget} PRIVATE ${VD_TEST_OPTIMIZE})
    target_compile_definitions(${helperTarget} PRIVATE VD_HELPER_PROGRAM_ID=${helperId})
    target_include_directories(${helperTarget} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    vd_link(${helperTarget} vd_download)
    target_link_libraries(${helperTarget} PRIVATE vd_version)
    set_target_properties(${helperTarget} PROPERTIES OUTPUT_NAME ${helperName} RUNTIME_OUTPUT_DIRECTORY ${dnHelperDir}/build)
endforeach()
set(helperSign ${VD_OSSLSIGNCODE} sign -h sha256)
set(helperSigner -certs ${VD_PORTAL_DIR}/signer.crt -key ${VD_PORTAL_DIR}/signer.key)
set(helperFiles ${dnHelperDir}/old.exe ${dnHelperDir}/old-unsigned.exe ${dnHelperDir}/new.exe
    ${dnHelperDir}/new-other.exe ${dnHelperDir}/new-unsigned.exe ${dnHelperDir}/new-flipped.exe
    ${dnHelperDir}/new-older.exe ${dnHelperDir}/new-product.exe ${dnHelperDir}/fmodkit.dll)
set(helperRestamp ${VD_PYTHON} ${PROJECT_SOURCE_DIR}/tests/support/portal/restamp.py $<TARGET_FILE:vd_dnhelper_new>)
add_custom_command(OUTPUT ${helperFiles}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${helperFiles}
    COMMAND ${helperSign} ${helperSigner} -in $<TARGET_FILE:vd_dnhelper_old> -out ${dnHelperDir}/old.exe
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vd_dnhelper_old> ${dnHelperDir}/old-unsigned.exe
    COMMAND ${helperSign} ${helperSigner} -in $<TARGET_FILE:vd_dnhelper_new> -out ${dnHelperDir}/new.exe
    COMMAND ${helperSign} -certs ${VD_PORTAL_DIR}/other.crt -key ${VD_PORTAL_DIR}/other.key
        -in $<TARGET_FILE:vd_dnhelper_new> -out ${dnHelperDir}/new-other.exe
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vd_dnhelper_new> ${dnHelperDir}/new-unsigned.exe
    COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/flipbyte.py ${dnHelperDir}/new.exe ${dnHelperDir}/new-flipped.exe
    COMMAND ${helperRestamp} ${dnHelperDir}/new-older.unsigned --build-step -1
    COMMAND ${helperSign} ${helperSigner} -in ${dnHelperDir}/new-older.unsigned -out ${dnHelperDir}/new-older.exe
    COMMAND ${helperRestamp} ${dnHelperDir}/new-product.unsigned --product Veldrunx
    COMMAND ${helperSign} ${helperSigner} -in ${dnHelperDir}/new-product.unsigned -out ${dnHelperDir}/new-product.exe
    COMMAND ${CMAKE_COMMAND} -E rm -f ${dnHelperDir}/new-older.unsigned ${dnHelperDir}/new-product.unsigned
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:fmodkit> ${dnHelperDir}/fmodkit.dll
    DEPENDS vd_dnhelper_old vd_dnhelper_new vd_test_certs fmodkit ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/flipbyte.py
        ${PROJECT_SOURCE_DIR}/tests/support/portal/restamp.py
    COMMENT "Signing the self-update helper programs" VERBATIM)
add_custom_target(vd_dnhelper_files DEPENDS ${helperFiles})
add_dependencies(${name} vd_dnhelper_files)
string(REPLACE "/" "\\" dnHelperWin "Z:${dnHelperDir}")
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_DN_HELPER=${dnHelperWin}")

# Terrain tile textures from tests/realm/attxwriter.py (the terrain tests' fixture).
string(REPLACE "/" "\\" dnTilesWin "Z:${CMAKE_BINARY_DIR}/terrain_tex")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED terraintex)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_TERRAIN_TEX=${dnTilesWin}")
