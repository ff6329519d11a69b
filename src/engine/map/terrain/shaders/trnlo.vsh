; Far chunks in the stored materials: one coordinate for colour and light map, depth
; haze into the fog. c0-c3 grWorldViewProj, c4-c7 grWorldView, c8 grHazeParams
vs_2_0
dcl_position v0
dcl_texcoord0 v1
m4x4 oPos, v0, c0
mov oT0.xy, v1
dp4 r0.z, v0, c6
mad oFog, -r0.z, c8.z, c8.w
