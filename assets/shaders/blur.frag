// One blur pass over the frozen canvas: a 3 x 3 gaussian whose taps are
// u_shift apart (texture coordinates). Applied ten times it gives a soft blur.
precision mediump float;

varying vec2 v_texCoord;
varying vec4 v_color;

uniform sampler2D u_texture;
uniform vec2 u_shift;

void main() {
    vec2 dx = vec2(u_shift.x, 0.0);
    vec2 dy = vec2(0.0, u_shift.y);
    vec4 sum = texture2D(u_texture, v_texCoord) * 0.25;
    sum += (texture2D(u_texture, v_texCoord - dx) + texture2D(u_texture, v_texCoord + dx) +
            texture2D(u_texture, v_texCoord - dy) + texture2D(u_texture, v_texCoord + dy)) * 0.125;
    sum += (texture2D(u_texture, v_texCoord - dx - dy) + texture2D(u_texture, v_texCoord + dx - dy) +
            texture2D(u_texture, v_texCoord - dx + dy) + texture2D(u_texture, v_texCoord + dx + dy)) * 0.0625;
    gl_FragColor = sum * v_color;
}
