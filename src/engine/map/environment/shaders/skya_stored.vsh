; Dome A in the stored materials: as the pass program, through the full transform.
; c0-c3 grWorldViewProj, c4 skyCloudScroll1, c5 skyHazeScale
vs_1_1
dcl_position v0
dcl_color v1
dcl_texcoord v2
m4x4 oPos, v0, c0
mov oT0.xy, v2
mov oT2.xy, v2
add r1.xy, v2, c4
mov oT1.xy, r1
mov oT3.xy, r1
mad oFog, v1.x, c5.x, c5.y
