; Near chunks in the stored materials: the three layer coordinates and the light map's
; passed through, depth haze into the fog.
; c0-c3 grWorldViewProj, c4-c7 grWorldView, c8 grHazeParams
vs_2_0
dcl_position v0
dcl_texcoord0 v1
dcl_texcoord1 v2
dcl_texcoord2 v3
dcl_texcoord3 v4
m4x4 oPos, v0, c0
mov oT0.xy, v1
mov oT1.xy, v2
mov oT2.xy, v3
mov oT3.xy, v4
dp4 r0.z, v0, c6
mad oFog, -r0.z, c8.z, c8.w
