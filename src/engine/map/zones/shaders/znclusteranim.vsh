; Swaying ground cover for pass programs. Set 1 carries the sway weight of a vertex
; (zero where the model gives none), set 2 the place of its tuft. The sway is the sine
; of the wind's phase shifted by the tuft's place, a cosine series on the angle wrapped
; to -pi..pi, times znAfs.xy; the light map is sampled at the tuft's place within its
; 3072-unit terrain chunk. No fog: ground cover fades out long before it.
; c0-c3 grWorldViewProjT0-T3, c4 znConst1, c5 znConst2, c6 znConst3,
; c7 znAfs (sway x, sway y, unused, phase)
vs_2_0
def c8, 0.00032552084, -0.00032552084, 1, 0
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
dp4 oPos.x, r1, c0
dp4 oPos.y, r1, c1
dp4 oPos.z, r1, c2
dp4 oPos.w, r1, c3
mul r2.xy, v3, c8
frc r2.xy, r2
mov oT0.xy, r2
mov oT1.xy, v1
mov oFog, c8.z
