; Impostor quads: the quad placed, its one coordinate set taken as (u, v, 1) through the
; two rows of its texture transform 0 (the picture's rectangle in its sheet), and the haze
; by depth and height as the generated programs make it, handed to the pixel program as
; the clear part f (1: no haze) in the diffuse colour. The device's own fog is left off
; the quad (oFog 1): the pixel program hazes the picture under its alpha.
; c0-c3 grWorldViewProj, c4-c6 grWorld, c7-c9 grWorldView, c10-c11 grTexTrans0,
; c12 grHazeParams, c13 grHazeHeight
vs_1_1
def c20, 1, 0, 0, 0
dcl_position v0
dcl_texcoord v1
m4x4 oPos, v0, c0
dp4 r0.x, v0, c6
dp4 r0.y, v0, c9
mad r1.x, -r0.y, c12.z, c12.w
mad r1.y, -r0.x, c13.z, c13.w
mad r1.z, -r0.y, c13.y, c20.x
min r1.x, r1.x, r1.y
max r1.x, r1.x, r1.z
mov oD0, r1.x
mov r2.xy, v1
mov r2.zw, c20.x
dp3 oT0.x, r2, c10
dp3 oT0.y, r2, c11
mov oFog, c20.x
