; Dome B for pass programs: position as dome A; t0, t1 the second-dome textures'
; coordinates, scrolled; the vertex colour is the fog colour with the fog factor as
; its alpha.
; c0-c2 grWorldViewProjT0-T2, c4 skyHazeScale, c5 skyCloudScroll2, c6 grFogColor
vs_1_1
dcl_position v0
dcl_color v1
dcl_texcoord v2
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 r0.x, v0, c2
mov oPos.zw, r0.x
add r1.xy, v2, c5
mov oT0.xy, r1
mov oT1.xy, r1
mov oD0.xyz, c6
mad oD0.w, v1.x, c4.x, c4.y
