# The device tests drive Direct3D devices through the graphics core, whose library (with
# those it needs beside the driver's) is above the driver's; and a window of any other
# program deactivates a full-screen device: nothing else runs beside them.
target_link_libraries(test_engine_gr_dx9 PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vd_gr>" "$<LINK_LIBRARY:WHOLE_ARCHIVE,vd_img>"
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,vd_spatial>" "$<LINK_LIBRARY:WHOLE_ARCHIVE,vd_uihelp>")
# Wine's assembler checks the authored shader texts against their committed tokens.
target_link_libraries(test_engine_gr_dx9 PRIVATE d3dx9)
set_property(TEST engine/gr/dx9 PROPERTY RUN_SERIAL TRUE)
