package com.velmora.game;

/**
 * The shell's audio support: per-effect volume and seeking, which the native
 * sound engine asks of the shell. The game plays its sounds natively, so the
 * phone's support hands the calls back to the native audio service
 * ({@link #NATIVE}).
 */
public interface AudioSupport {
    void setEffectVolume(int effectId, float volume);

    void seekEffectTo(int effectId, float seconds);

    void seekBackgroundMusicTo(float seconds);

    AudioSupport NATIVE = new AudioSupport() {
        @Override
        public void setEffectVolume(int effectId, float volume) {
            NativeGame.setEffectVolume(effectId, volume);
        }

        @Override
        public void seekEffectTo(int effectId, float seconds) {
            NativeGame.seekEffectTo(effectId, seconds);
        }

        @Override
        public void seekBackgroundMusicTo(float seconds) {
            NativeGame.seekBackgroundMusicTo(seconds);
        }
    };
}
