# The stand-in login library and the test signing, for test builds.
#
# Two test certificates are made at build time (openssl, self-signed, code signing): the
# realm's signer and another one. The stand-in library is built once with every
# function and once without PortalGetGameAccountList, then written to VD_PORTAL_DIR as:
#   VdLoginClient.dll           signed by the realm's signer (what a test stores as
#                               archive file 376457)
#   VdLoginClient-other.dll     the same library signed by the other signer
#   VdLoginClient-unsigned.dll  the same library unsigned
#   VdLoginClient-nolist.dll    without PortalGetGameAccountList, signed by the realm's signer
# The client loads a library only when the running program has the same signer:
# vd_sign_test_program(target) signs a test program with the realm's signer after each
# link. A test depends on the target vd_portal_files and finds the folder through
# VD_PORTAL_DIR (vd_portal_environment(tests...) sets it, as a Windows path).
find_program(VD_OPENSSL openssl REQUIRED)
find_program(VD_OSSLSIGNCODE osslsigncode REQUIRED)

set(VD_PORTAL_DIR ${CMAKE_BINARY_DIR}/portal)
set(VD_PORTAL_SIGNED ${VD_PORTAL_DIR}/VdLoginClient.dll)
set(portalCerts ${VD_PORTAL_DIR}/signer.crt ${VD_PORTAL_DIR}/signer.key ${VD_PORTAL_DIR}/other.crt
    ${VD_PORTAL_DIR}/other.key)
add_custom_command(OUTPUT ${portalCerts}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VD_PORTAL_DIR}
    COMMAND ${VD_OPENSSL} req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj "/CN=Vd Realm Test Signer"
        -addext extendedKeyUsage=codeSigning -keyout ${VD_PORTAL_DIR}/signer.key -out ${VD_PORTAL_DIR}/signer.crt
    COMMAND ${VD_OPENSSL} req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj "/CN=Vd Other Test Signer"
        -addext extendedKeyUsage=codeSigning -keyout ${VD_PORTAL_DIR}/other.key -out ${VD_PORTAL_DIR}/other.crt
    COMMENT "Making the test signing certificates" VERBATIM)
add_custom_target(vd_test_certs DEPENDS ${portalCerts})

foreach (variant "vd_portal_standin;" "vd_portal_nolist;VD_PORTAL_NO_LIST")
    list(GET variant 0 portalTarget)
    list(GET variant 1 portalDefine)
    add_library(${portalTarget} SHARED ${CMAKE_CURRENT_LIST_DIR}/portal.c)
    target_include_directories(${portalTarget} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_compile_definitions(${portalTarget} PRIVATE UNICODE _UNICODE ${portalDefine})
    target_compile_options(${portalTarget} PRIVATE -Wall -Wextra -Werror)
    target_link_options(${portalTarget} PRIVATE -static)
    set_target_properties(${portalTarget} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${VD_PORTAL_DIR}/build)
endforeach()

set(portalSign ${VD_OSSLSIGNCODE} sign -h sha256)
set(portalFiles ${VD_PORTAL_SIGNED} ${VD_PORTAL_DIR}/VdLoginClient-other.dll ${VD_PORTAL_DIR}/VdLoginClient-unsigned.dll
    ${VD_PORTAL_DIR}/VdLoginClient-nolist.dll)
add_custom_command(OUTPUT ${portalFiles}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${portalFiles}
    COMMAND ${portalSign} -certs ${VD_PORTAL_DIR}/signer.crt -key ${VD_PORTAL_DIR}/signer.key
        -in $<TARGET_FILE:vd_portal_standin> -out ${VD_PORTAL_SIGNED}
    COMMAND ${portalSign} -certs ${VD_PORTAL_DIR}/other.crt -key ${VD_PORTAL_DIR}/other.key
        -in $<TARGET_FILE:vd_portal_standin> -out ${VD_PORTAL_DIR}/VdLoginClient-other.dll
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vd_portal_standin> ${VD_PORTAL_DIR}/VdLoginClient-unsigned.dll
    COMMAND ${portalSign} -certs ${VD_PORTAL_DIR}/signer.crt -key ${VD_PORTAL_DIR}/signer.key
        -in $<TARGET_FILE:vd_portal_nolist> -out ${VD_PORTAL_DIR}/VdLoginClient-nolist.dll
    DEPENDS vd_portal_standin vd_portal_nolist ${portalCerts}
    COMMENT "Signing the stand-in login library" VERBATIM)
add_custom_target(vd_portal_files ALL DEPENDS ${portalFiles})

# Signs a program in place with the realm's signer after each link.
#
# vd_sign_test_program(target [VARIANTS dir]): with VARIANTS, first writes into dir the
# builds of the same program that a self-update must tell apart, each restamped
# (restamp.py) before it is signed:
#   newer.exe    one build newer, the realm's signer
#   older.exe    one build older, the realm's signer
#   product.exe  another product's name ("Veldrunx"), the realm's signer
#   other.exe    the same build signed by the other signer
function(vd_sign_test_program target)
    cmake_parse_arguments(ARG "" "VARIANTS" "" ${ARGN})
    add_dependencies(${target} vd_test_certs)
    set(signRealm ${VD_OSSLSIGNCODE} sign -h sha256 -certs ${VD_PORTAL_DIR}/signer.crt -key ${VD_PORTAL_DIR}/signer.key)
    set(signOther ${VD_OSSLSIGNCODE} sign -h sha256 -certs ${VD_PORTAL_DIR}/other.crt -key ${VD_PORTAL_DIR}/other.key)
    if (ARG_VARIANTS)
        set(restamp ${VD_PYTHON} ${PROJECT_SOURCE_DIR}/tests/support/portal/restamp.py $<TARGET_FILE:${target}>)
        set(out ${ARG_VARIANTS})
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
            COMMAND ${CMAKE_COMMAND} -E rm -f ${out}/newer.exe ${out}/older.exe ${out}/product.exe ${out}/other.exe
            COMMAND ${restamp} ${out}/newer.unsigned --build-step 1
            COMMAND ${signRealm} -in ${out}/newer.unsigned -out ${out}/newer.exe
            COMMAND ${restamp} ${out}/older.unsigned --build-step -1
            COMMAND ${signRealm} -in ${out}/older.unsigned -out ${out}/older.exe
            COMMAND ${restamp} ${out}/product.unsigned --product Veldrunx
            COMMAND ${signRealm} -in ${out}/product.unsigned -out ${out}/product.exe
            COMMAND ${signOther} -in $<TARGET_FILE:${target}> -out ${out}/other.exe
            COMMAND ${CMAKE_COMMAND} -E rm -f ${out}/newer.unsigned ${out}/older.unsigned ${out}/product.unsigned
            VERBATIM)
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        # A signing cut short leaves its output, which the signer will not overwrite.
        COMMAND ${CMAKE_COMMAND} -E rm -f $<TARGET_FILE:${target}>.signed
        COMMAND ${signRealm} -in $<TARGET_FILE:${target}> -out $<TARGET_FILE:${target}>.signed
        COMMAND ${CMAKE_COMMAND} -E rename $<TARGET_FILE:${target}>.signed $<TARGET_FILE:${target}>
        VERBATIM)
endfunction()

# VD_PORTAL_DIR in the tests' environment, as the Windows path Wine maps it to.
function(vd_portal_environment)
    string(REPLACE "/" "\\" portalWin "Z:${VD_PORTAL_DIR}")
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT "VD_PORTAL_DIR=${portalWin}")
endfunction()
