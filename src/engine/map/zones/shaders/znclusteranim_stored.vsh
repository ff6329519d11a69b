; Swaying ground cover in the stored materials: the sway of the pass programs, the
; light map through the cluster's light-map transform from the tuft's place.
; c0-c3 grWorldViewProj, c4 znConst1, c5 znConst2, c6 znConst3, c7 znAfs,
; c8-c10 grTexTrans3
vs_2_0
def c11, 1, 0, 0, 0
dcl_position v0
dcl_texcoord0 v1
dcl_texcoord1 v2
dcl_texcoord2 v3
add r0.x, v3.x, v3.y
mad r0.x, r0.x, c6.z, c7.w
mad r0.x, r0.x, c6.x, c6.y
frc r0.y, r0.x
mad r0.x, r0.y, c4.x, c4.y
mul r0.y, r0.x, r0.x
mad r0.z, r0.y, c5.x, c5.y
mad r0.z, r0.y, r0.z, c5.z
mad r0.z, r0.y, r0.z, c5.w
mad r0.z, r0.y, r0.z, c4.w
mad r0.z, r0.y, r0.z, c4.z
mul r0.z, r0.z, v2.x
mov r1, v0
mad r1.xy, c7, r0.z, v0
m4x4 oPos, r1, c0
mov r2.xy, v3
mov r2.zw, c11.x
dp4 oT0.x, r2, c8
dp4 oT0.y, r2, c9
mov oT1.xy, v1
mov oFog, c11.x
