// The night overlay over the backdrop, with the fireflies' light cut out of
// it. u_firefliesPosition is in the overlay's normalised space (y down, like
// the texture coordinates); darkening.png is twice as wide as it is high.
precision mediump float;

varying vec2 v_texCoord;
varying vec4 v_color;

uniform sampler2D u_texture;
uniform float u_alpha;
uniform vec2 u_firefliesPosition;
uniform float u_firefliesIntensity;

const float ASPECT = 2.0;

void main() {
    vec4 texel = texture2D(u_texture, v_texCoord);
    float distance = length((v_texCoord - u_firefliesPosition) * vec2(ASPECT, 1.0)); // in overlay heights
    float radius = 1.5 * u_firefliesIntensity;
    float cut = smoothstep(0.0, 1.0, clamp((radius - distance) / max(0.5 * radius, 0.05), 0.0, 1.0));
    gl_FragColor = vec4(texel.rgb, texel.a * u_alpha * (1.0 - 0.85 * cut)) * v_color;
}
