; The water disc for every technique. Outputs: t0 the pattern's coordinates (world x, y
; through texture transform 0); t1 projective coordinates into the reflection target
; (the mirrored camera sees a surface point upside down: ((x + w) / 2, (y + w) / 2, w));
; t2 the perturbation's coordinates (transform 2) with the perturbation strength
; (transform 4's scale) in z; t3 the specular spot's (the projected point through
; transform 3, centred); t4 the cosine of the view against the surface's normal; the
; fog by the view depth through the haze's parameters, as the terrain's (a program that
; leaves the fog unwritten is drawn in the fog's colour whatever its distance).
; c0-c3 grWorldViewProj, c4-c7 grWorld, c8-c11 grTexTrans0, c12-c15 grTexTrans2,
; c16-c19 grTexTrans3, c21 grCameraPosition, c22-c25 grTexTrans4, c26-c29 grWorldView,
; c30 grHazeParams
vs_2_0
def c20, 0.5, 1, 0, 0
dcl_position v0
m4x4 r0, v0, c0
mov oPos, r0
m4x4 r1, v0, c4
mov r6.xy, r1
mov r6.zw, c20.y
m4x4 r2, r6, c8
mov oT0.xy, r2
add r3.xy, r0, r0.w
mul r3.xy, r3, c20.x
mov r3.z, c20.z
mov r3.w, r0.w
mov oT1, r3
m4x4 r2, r6, c12
mov r2.z, c22.x
mov oT2.xyz, r2
rcp r4.x, r0.w
mul r4.xy, r0, r4.x
mov r4.zw, c20.y
m4x4 r2, r4, c16
add oT3.xy, r2, c20.x
add r5.xyz, c21, -r1
dp3 r5.w, r5, r5
rsq r5.w, r5.w
mul r5.x, r5.z, r5.w
abs r5.x, r5.x
mov oT4.xy, r5.x
dp4 r7.z, v0, c28
mad oFog, -r7.z, c30.z, c30.w
