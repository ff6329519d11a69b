; Dome A for pass programs. The three rows give x, y and w; z := w keeps the dome on
; the far plane. t0, t2 the ramps' coordinates; t1, t3 the clouds', scrolled; the fog
; factor from the grey the dome carries: (1 - v)^2 / C^2 - B.
; c0-c2 grWorldViewProjT0-T2, c3 skyCloudScroll1, c4 skyHazeScale
vs_1_1
dcl_position v0
dcl_color v1
dcl_texcoord v2
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 r0.x, v0, c2
mov oPos.zw, r0.x
mov oT0.xy, v2
mov oT2.xy, v2
add r1.xy, v2, c3
mov oT1.xy, r1
mov oT3.xy, r1
mad oFog, v1.x, c4.x, c4.y
