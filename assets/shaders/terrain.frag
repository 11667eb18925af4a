// Ground strip of a terrain layer. The strip's texture coordinates are tile
// space: x 0..12 across the strip, y 0..R down from its top (the ground
// texture repeats once per tile). The data map has one texel per column and
// row: luminance = depth of the surface below the strip's top (128 per tile),
// alpha = precomputed sun and firefly light (64 per unit). Its first row is
// the bottom of the strip. The night's cooler tint comes in with the vertex
// colour (the strip's node colour).
//
// The light is worked out in scalars and applied to the ground colour once:
// colour = ground × gain + lift. Far below the surface only the gain is
// left, which the strip brings in with its vertex colours instead.
//
// Built with GLOW_BAND defined, it draws the ground below the lip and the
// creature's shadow, where only the gain with the glow of strong light is
// left: the same colour there, fully covered, without the lip's, the
// shadow's and the edge's work.
precision mediump float;

varying vec2 v_texCoord;
varying vec4 v_color;

uniform sampler2D u_texture;
uniform sampler2D u_dataMap;
uniform vec2 u_numTiles;
uniform float u_shadowX;
uniform float u_shadowIntensity;

void main() {
    vec2 tile = v_texCoord;
    vec4 data = texture2D(u_dataMap, vec2(tile.x / u_numTiles.x, 1.0 - tile.y / u_numTiles.y));
    float surface = data.r * (255.0 / 128.0);
    float depth = tile.y - surface; // tiles below the surface; negative is sky
#ifndef GLOW_BAND
    float coverage = smoothstep(-0.012, 0.012, depth);
    if (coverage <= 0.0) discard;
#endif

    vec3 ground = texture2D(u_texture, tile).rgb;
    float light = data.a * (255.0 / 64.0);

    // Lit ground keeps its colour; unlit ground falls to a half; strong
    // light near the surface (low sun, fireflies) adds a gentle glow.
    float nearSurface = 1.0 - smoothstep(0.0, 0.5, depth);
    float gain = 0.5 + 0.5 * clamp(light, 0.0, 1.6) / 1.6 + 0.12 * clamp(light - 1.6, 0.0, 2.4) * nearSurface;
#ifdef GLOW_BAND
    gl_FragColor = vec4(ground * gain, 1.0) * v_color;
#else

    // A soft bright lip along the hill's outline: a mix by 0.7 × lip towards
    // colour × 1.18 + 0.06.
    float lip = 0.7 * (1.0 - smoothstep(0.0, 0.05, depth));
    float lift = 0.06 * lip;
    gain *= 1.0 + 0.18 * lip;

    // The creature's shadow on the surface below it (none for u_shadowX < 0).
    float dx = (tile.x - u_shadowX) / 0.2;
    float shade = exp(-dx * dx) * (1.0 - smoothstep(0.0, 0.1, depth)) * 0.4 * u_shadowIntensity;
    shade *= step(0.0, u_shadowX);
    gain *= 1.0 - shade;
    lift *= 1.0 - shade;

    gl_FragColor = vec4(ground * gain + lift, coverage) * v_color;
#endif
}
