; Footprints under the lit material: the print texture lit by the first directional
; light. The normal gives the plain shading; the tangent and bitangent (the print's side
; and heel extents, scaled by the ground's bump factor) tilt it toward the light along
; the print, so that prints in soft ground stand out more. Never darker than 0.35. Haze
; by depth and height as the generated programs make it.
; c0-c3 grWorldViewProj, c4-c7 grWorld, c8-c11 grView, c12 grLightDirDir0 (the direction
; the light travels), c13 grHazeParams, c14 grHazeHeight
vs_1_1
def c20, 1, 0.015625, 0.35, 0.65
def c21, 0, 0, 0, 0
dcl_position v0
dcl_normal v1
dcl_tangent v2
dcl_binormal v3
dcl_texcoord v4
m4x4 oPos, v0, c0
m4x4 r0, v0, c4
dp4 r1.z, r0, c10
dp3 r2.x, v1, -c12
dp3 r2.y, v2, -c12
dp3 r2.z, v3, -c12
add r2.w, r2.y, r2.z
mad r2.x, r2.w, c20.y, r2.x
max r2.x, r2.x, c21.x
min r2.x, r2.x, c20.x
mad oD0, r2.x, c20.w, c20.z
mov oT0.xy, v4
mad r3.x, -r1.z, c13.z, c13.w
mad r3.y, -r0.z, c14.z, c14.w
mad r3.z, -r1.z, c14.y, c20.x
min r3.x, r3.x, r3.y
max oFog, r3.x, r3.z
