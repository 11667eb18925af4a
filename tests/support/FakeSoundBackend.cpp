/*
 * Keeps the state that a sound device would have, without playing anything. Each call of the
 * back-end interface is logged before it takes effect, so refused and ineffective calls show up in
 * the log too. Stopped effects stay in the table, where a test can still find them by id or file,
 * while the calls that control a single effect pass through one lookup that skips them.
 */
#include "support/FakeSoundBackend.h"

#include <cstdio>

namespace {
// %g drops trailing zeros, so 0.5 is logged as "0.5" and 1 as "1", not "1.000000".
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}
} // namespace

const FakeSoundBackend::Effect& FakeSoundBackend::effect(int id) const {
    // Static, because the caller gets a reference that must outlive this call.
    static const Effect NONE{"<no such effect>"};
    auto it = effects.find(id);
    return it == effects.end() ? NONE : it->second;
}

std::vector<int> FakeSoundBackend::idsOf(const std::string& file) const {
    std::vector<int> ids;
    for (const auto& [id, effect] : effects) {
        if (effect.file == file) ids.push_back(id);
    }
    return ids;
}

FakeSoundBackend::Effect* FakeSoundBackend::_find(int id) {
    auto it = effects.find(id);
    // A stopped effect counts as unknown, so a late pause or volume call leaves its last state
    // untouched.
    return it == effects.end() || it->second.stopped ? nullptr : &it->second;
}

void FakeSoundBackend::preloadEffect(const std::string& file) {
    _log("preloadEffect " + file);
    preloaded.push_back(file);
}

int FakeSoundBackend::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    _log("playEffect " + file);
    // A refused file uses up no id: the next effect that plays gets it.
    if (refusedFiles.count(file)) return INVALID_ID;
    const int id = _nextId++;
    // The starting gain is stored as the volume, which setEffectVolume later overwrites.
    effects[id] = Effect{file, loop, pitch, pan, gain};
    return id;
}

void FakeSoundBackend::pauseEffect(int id) {
    _log("pauseEffect " + std::to_string(id));
    if (Effect* e = _find(id)) e->paused = true;
}

void FakeSoundBackend::resumeEffect(int id) {
    _log("resumeEffect " + std::to_string(id));
    if (Effect* e = _find(id)) e->paused = false;
}

void FakeSoundBackend::stopEffect(int id) {
    _log("stopEffect " + std::to_string(id));
    if (Effect* e = _find(id)) e->stopped = true;
}

void FakeSoundBackend::stopAllEffects() {
    _log("stopAllEffects");
    for (auto& [id, effect] : effects) effect.stopped = true;
}

void FakeSoundBackend::setEffectVolume(int id, float volume) {
    _log("setEffectVolume " + std::to_string(id) + " " + number(volume));
    if (Effect* e = _find(id)) e->volume = volume;
}

void FakeSoundBackend::seekEffect(int id, float seconds) {
    _log("seekEffect " + std::to_string(id) + " " + number(seconds));
    if (Effect* e = _find(id)) e->seekedTo = seconds;
}

void FakeSoundBackend::playBackgroundMusic(const std::string& file, bool loop) {
    // The volume is left alone, so one set earlier carries over to the new track.
    _log("playBackgroundMusic " + file);
    music.file = file;
    music.loop = loop;
    music.playing = true;
    music.paused = false;
    music.released = false;
    music.seekedTo = -1;
}

void FakeSoundBackend::setBackgroundMusicVolume(float volume) {
    _log("setBackgroundMusicVolume " + number(volume));
    music.volume = volume;
}

void FakeSoundBackend::pauseBackgroundMusic() {
    _log("pauseBackgroundMusic");
    if (music.playing) music.paused = true;
}

void FakeSoundBackend::resumeBackgroundMusic() {
    _log("resumeBackgroundMusic");
    if (music.playing) music.paused = false;
}

void FakeSoundBackend::stopBackgroundMusic(bool releaseData) {
    _log(std::string("stopBackgroundMusic ") + (releaseData ? "release" : "keep"));
    // The file, volume and last seek survive the stop for tests to check.
    music.playing = false;
    music.paused = false;
    music.released = releaseData;
}

void FakeSoundBackend::seekBackgroundMusic(float seconds) {
    _log("seekBackgroundMusic " + number(seconds));
    music.seekedTo = seconds;
}

void FakeSoundBackend::shutdown() {
    _log("shutdown");
    ++shutdowns;
}
