; Shared by the three techniques: position through grWorldViewProj (c0-c3), the
; texture coordinate passed on.
vs_1_1
dcl_position v0
dcl_texcoord0 v7
m4x4 oPos, v0, c0
mov oT0, v7
