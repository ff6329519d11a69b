; The shine pass, reduced: the cube map seen in the ground's normal. The colour fades
; the shine with height: t = clamp((z h + s.x) s.y, 0, 1), strength (1 - (3 - 2 t) t^2);
; t0 the eye vector reflected about the world normal.
; c0-c3 grWorldViewProj, c4-c6 grWorld, c7 trnShinyHeight, c8 trnShinyStep, c9 grZhot,
; c10 trnShinyStrength, c11 grCamera, c12 trnShinyScale, c13 trnConst0, c14 trnNScale
vs_2_0
def c15, 1, 0, 0, 0
dcl_position v0
dcl_normal v1
m4x4 oPos, v0, c0
dp4 r0.x, v0, c4
dp4 r0.y, v0, c5
dp4 r0.z, v0, c6
mov r5, c8
mad r1.x, r0.z, c7.x, r5.x
mul r1.x, r1.x, r5.y
max r1.x, r1.x, c15.y
min r1.x, r1.x, c15.x
mad r1.y, r1.x, r5.z, r5.w
mul r1.z, r1.x, r1.x
mul r1.y, r1.y, r1.z
add r1.y, c15.x, -r1.y
mul oD0, r1.y, c10
add r2.xyz, c11, -r0
nrm r3.xyz, r2
dp3 r4.x, v1, c4
dp3 r4.y, v1, c5
dp3 r4.z, v1, c6
nrm r6.xyz, r4
dp3 r7.x, r6, r3
add r7.x, r7.x, r7.x
mad oT0.xyz, r7.x, r6, -r3
