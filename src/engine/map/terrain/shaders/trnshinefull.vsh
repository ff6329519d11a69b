; The shine pass, full: the colour as in the reduced pass; t0 the normal map's
; coordinates (world x, y times trnShinyScale); t1-t3 the rows B, T, n of the frame
; that turns the sampled normal (T = x axis cross n, B = n cross T, x and y of each row
; scaled by trnNScale.x); t4 the eye vector.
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
mov oT4.xyz, r3
mul oT0.xy, r0, c12
nrm r4.xyz, v1
mov r6, c13
crs r7.xyz, r6, r4
nrm r8.xyz, r7
crs r9.xyz, r4, r8
mov r6, c14
mul r9.xy, r9, r6.x
mul r8.xy, r8, r6.x
mul r4.xy, r4, r6.x
mov oT1.xyz, r9
mov oT2.xyz, r8
mov oT3.xyz, r4
