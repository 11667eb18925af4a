// Decorations on the hills (trees, bushes, grass): side light from the sun,
// dimmed at night, and the warm light of the creature's fireflies.
//
// The frame is found in its sheet by its rectangle divided by the sheet's
// size. Sheet pages are square, so the frame's height over its width is the
// ratio of the two sizes. Positions: u_sunPosition is (x / width,
// 1 - y / height) in the sprite's node space; u_firefliesPosition is
// (x / width, 1 - y / width), both in widths.
precision mediump float;

varying vec2 v_texCoord;
varying vec4 v_color;

uniform sampler2D u_texture;
uniform vec2 u_spriteFrameRectOrigin;
uniform vec2 u_spriteFrameRectSize;
uniform vec2 u_sunPosition;
uniform float u_sunIntensity;
uniform vec2 u_firefliesPosition;
uniform float u_firefliesIntensity;

void main() {
    vec4 texel = texture2D(u_texture, v_texCoord);
    if (texel.a <= 0.0) discard;

    vec2 p = (v_texCoord - u_spriteFrameRectOrigin) / u_spriteFrameRectSize; // 0..1, y down
    float aspect = u_spriteFrameRectSize.y / u_spriteFrameRectSize.x;
    vec2 here = vec2(p.x, (1.0 - p.y) * aspect);                          // widths, y up
    vec2 sun = vec2(u_sunPosition.x, (1.0 - u_sunPosition.y) * aspect);
    vec2 fireflies = vec2(u_firefliesPosition.x, 1.0 - u_firefliesPosition.y);

    // Round shapes: light the side that faces the sun.
    vec2 centre = vec2(0.5, 0.6 * aspect);
    vec2 normal = here - centre;
    float facing = dot(normalize(normal + vec2(0.0001)), normalize(sun - here + vec2(0.0001)));
    float side = 0.9 + 0.18 * facing * clamp(length(normal) * 2.0, 0.0, 1.0);

    vec3 night = vec3(0.34, 0.36, 0.46); // the unlit ground's colour at night
    vec3 colour = texel.rgb * side * mix(night, vec3(1.0), u_sunIntensity);

    // The fireflies' warm light: full within a quarter of the intensity (in
    // sprite widths) of them, fading out over as much again. At night it
    // lifts a decoration to about the level of the lit ground, not to
    // daylight.
    float reach = 0.25 * u_firefliesIntensity;
    float glow = clamp((2.0 * reach - length(here - fireflies)) / max(reach, 0.05), 0.0, 1.0);
    colour += texel.rgb * vec3(1.0, 0.86, 0.5) * glow * 0.35 * (1.0 - u_sunIntensity * 0.7);

    gl_FragColor = vec4(colour, texel.a) * v_color;
}
