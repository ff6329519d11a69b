; Dome B in the stored materials: as the pass program, through the full transform.
; c0-c3 grWorldViewProj, c5 skyHazeScale, c6 skyCloudScroll2, c7 grHazeColor
vs_1_1
dcl_position v0
dcl_color v1
dcl_texcoord v2
m4x4 oPos, v0, c0
add r1.xy, v2, c6
mov oT0.xy, r1
mov oT1.xy, r1
mov oD0.xyz, c7
mad oD0.w, v1.x, c5.x, c5.y
