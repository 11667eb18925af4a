/*
 * Keeps a list of running sounds beside the audio back-end and drives both from calls and from the
 * application's events. init fills the table of registered names and connects the listeners; play
 * looks a name up, starts it through SoundEngineImpl and appends a Sound under the id it gets
 * back. Later calls find that entry by id, change it, and pass the change on unless a mute or the
 * global pause holds it back. After each update _onUpdateEvent advances clocks and fades and drops
 * ended sounds, since the back-end interface reports no end of playback.
 */
#include "sound/SoundEngine.h"

#include <cmath>
#include <cstdlib>
#include <functional>

#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "sound/SoundEngineImpl.h"

std::unordered_map<std::string, SoundEngine::SoundInfo> SoundEngine::_registeredSounds;
std::vector<SoundEngine::Sound> SoundEngine::_runningSounds;
bool SoundEngine::_musicMute = false;
bool SoundEngine::_soundsMute = false;
bool SoundEngine::_allPaused = false;
eng::EventListenerCustom* SoundEngine::_updateEventListener = nullptr;
eng::EventListenerCustom* SoundEngine::_applicationDidEnterBackgroundEventListener = nullptr;
eng::EventListenerCustom* SoundEngine::_applicationWillEnterForegroundEventListener = nullptr;

namespace {
// The application delegate's custom events for the trips to the background.
constexpr const char* EVENT_DID_ENTER_BACKGROUND = "onApplicationDidEnterBackground";
constexpr const char* EVENT_WILL_ENTER_FOREGROUND = "onApplicationWillEnterForeground";
} // namespace

// --- Lifecycle --------------------------------------------------------------------------------

void SoundEngine::init() {
    // A second init would otherwise overwrite the three pointers, leaving the old listeners
    // registered and the clocks advancing twice per frame.
    _removeListeners();
    _registerMetadata(eng::FileUtils::getInstance()->getStringFromFile(METADATA_FILE));

    eng::EventDispatcher& dispatcher = eng::Application::getInstance().getEventDispatcher();
    auto listen = [&dispatcher](const char* event, std::function<void(eng::EventCustom*)> callback) {
        eng::EventListenerCustom* listener = dispatcher.addCustomEventListener(event, std::move(callback));
        // Kept alive by us as well, so that the handle stays valid even when
        // the application (and its dispatcher) ends first.
        listener->retain();
        return listener;
    };
    _applicationDidEnterBackgroundEventListener =
        listen(EVENT_DID_ENTER_BACKGROUND, [](eng::EventCustom*) { _onApplicationDidEnterBackgroundEvent(); });
    _applicationWillEnterForegroundEventListener =
        listen(EVENT_WILL_ENTER_FOREGROUND, [](eng::EventCustom*) { _onApplicationWillEnterForegroundEvent(); });
    _updateEventListener = listen(eng::Application::EVENT_AFTER_UPDATE, [](eng::EventCustom*) {
        _onUpdateEvent(eng::Application::getInstance().getDeltaTime());
    });

    // Must follow _registerMetadata, because the preload walks _registeredSounds.
    SoundEngineImpl::init();
}

void SoundEngine::deinit() {
    // From here on no frame or background event reaches the lists that are cleared below.
    _removeListeners();
    SoundEngineImpl::deinit();
    _runningSounds.clear();
    _registeredSounds.clear();
    _musicMute = _soundsMute = _allPaused = false;
}

void SoundEngine::_removeListeners() {
    // Takes the addresses of the fields so that the loop can null them, which lets init and deinit
    // call this whether or not listeners exist. The release below pairs with the retain in init.
    for (eng::EventListenerCustom** listener : {&_updateEventListener, &_applicationDidEnterBackgroundEventListener,
                                                &_applicationWillEnterForegroundEventListener}) {
        if (!*listener) continue;
        // Unregistered already when the dispatcher ended before us.
        if ((*listener)->isRegistered() && eng::Application::hasInstance()) {
            eng::Application::getInstance().getEventDispatcher().removeEventListener(*listener);
        }
        (*listener)->release();
        *listener = nullptr;
    }
}

// Characters go to the name until a ";" turns inDuration on; a line feed registers the line and
// resets the state. For example "click;1500" ended by a carriage return and a line feed drops the
// carriage return and registers click as an effect of 1500 / 1000 = 1.5 s.
void SoundEngine::_registerMetadata(const std::string& text) {
    std::string name, duration;
    bool inDuration = false, nameTooLong = false, durationTooLong = false;
    for (const char c : text) {
        // A plain char may be signed; the cast gives the range tests below values from 0 to 255 on
        // any platform.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            // Lines the format cannot hold are skipped rather than cut short,
            // so that no sound is registered under a wrong name or duration.
            if (inDuration && !nameTooLong && !durationTooLong && !name.empty()) {
                // At most eleven characters fit a long long with room to spare. Text that does not
                // start with a number, or no text at all, gives 0, and the sound is registered
                // with no length.
                const long long milliseconds = std::strtoll(duration.c_str(), nullptr, 10);
                // Searching backwards from position 0 can match only at the start, so this is a
                // prefix test: music_menu is music, menu_music is an effect.
                _registeredSounds[name] = SoundInfo{name.rfind("music", 0) == 0,
                                                    static_cast<float>(static_cast<double>(milliseconds) / 1000.0)};
            }
            name.clear();
            duration.clear();
            inDuration = nameTooLong = durationTooLong = false;
        } else if (byte < 0x20 || byte >= 0x80) {
            continue;
        } else if (byte == ';') {
            inDuration = true;
            duration.clear();
            // Only the duration starts over. nameTooLong stays set, so a further ";" cannot rescue
            // a line whose name was too long.
            durationTooLong = false;
        } else if (inDuration) {
            if (duration.size() < MAX_DURATION_LENGTH) duration.push_back(c);
            else durationTooLong = true;
        } else {
            if (name.size() < MAX_NAME_LENGTH) name.push_back(c);
            else nameTooLong = true;
        }
    }
}

// --- Playing ----------------------------------------------------------------------------------

int SoundEngine::play(const std::string& name, bool loop, float volume) {
    auto it = _registeredSounds.find(name);
    if (it == _registeredSounds.end()) return INVALID_ID;
    const SoundInfo info = it->second;
    // The music track has one fixed id, so the old entry must leave the list first. Otherwise two
    // entries would share MUSIC_ID and _find would reach only the older one.
    if (info.music) stopMusic();

    const bool muted = info.music ? _musicMute : _soundsMute;
    const int id = SoundEngineImpl::play(name, loop, muted ? 0.0f : volume, info.music);
    if (id == INVALID_ID) return INVALID_ID;

    Sound sound;
    sound.id = id;
    sound.music = info.music;
    sound.volume = volume;
    sound.duration = info.duration;
    sound.loop = loop;
    _runningSounds.push_back(sound);
    // Its own paused flag stays clear: it resumes with everything else.
    if (_allPaused) SoundEngineImpl::pause(id);
    return id;
}

int SoundEngine::playMusic(const std::string& name, bool loop, float volume) { return play(name, loop, volume); }

void SoundEngine::stop(int id) {
    if (!_find(id)) return;
    SoundEngineImpl::stop(id);
    _remove(id);
}

void SoundEngine::stopMusic() { stop(MUSIC_ID); }

// --- Pausing ----------------------------------------------------------------------------------

void SoundEngine::pause(int id) {
    Sound* sound = _find(id);
    if (!sound || sound->paused) return;
    sound->paused = true;
    // During a global pause the back-end has already paused this sound, so only the flag changes,
    // and resumeAll then passes the sound over.
    if (!_allPaused) SoundEngineImpl::pause(id);
}

void SoundEngine::resume(int id) {
    Sound* sound = _find(id);
    if (!sound || !sound->paused) return;
    sound->paused = false;
    // During a global pause the cleared flag only marks the sound for resumeAll to start again.
    if (!_allPaused) SoundEngineImpl::resume(id);
}

void SoundEngine::pauseMusic() { pause(MUSIC_ID); }
void SoundEngine::resumeMusic() { resume(MUSIC_ID); }

void SoundEngine::pauseAll() {
    if (_allPaused) return;
    _allPaused = true;
    for (const Sound& sound : _runningSounds) {
        if (!sound.paused) SoundEngineImpl::pause(sound.id);
    }
}

void SoundEngine::resumeAll() {
    if (!_allPaused) return;
    _allPaused = false;
    for (const Sound& sound : _runningSounds) {
        if (!sound.paused) SoundEngineImpl::resume(sound.id);
    }
}

// --- Volume, fades, seeking -------------------------------------------------------------------

void SoundEngine::fadeVolumeTo(int id, float volume, float seconds, bool stopAtEnd) {
    Sound* sound = _find(id);
    if (!sound) return;
    sound->fadeDuration = seconds;
    sound->fadeElapsed = 0;
    // Starts from the stored volume, which a running fade updates as it goes, so replacing a fade
    // causes no jump: a fade from 1 to 0 cut off at 0.4 starts the new one at 0.4.
    sound->fadeStartVolume = sound->volume;
    sound->fadeTargetVolume = volume;
    sound->stopAfterFade = stopAtEnd;
    sound->fading = true;
}

void SoundEngine::fadeMusicVolumeTo(float volume, float seconds, bool stopAtEnd) {
    fadeVolumeTo(MUSIC_ID, volume, seconds, stopAtEnd);
}

void SoundEngine::setVolume(int id, float volume) {
    if (Sound* sound = _find(id)) _setVolume(*sound, volume);
}

void SoundEngine::setMusicVolume(float volume) { setVolume(MUSIC_ID, volume); }

void SoundEngine::_setVolume(Sound& sound, float volume) {
    // Stored before the mute test, so a fade moves on in silence and unmuting sends the level it
    // has reached.
    sound.volume = volume;
    if (!_isMuted(sound)) SoundEngineImpl::setVolume(sound.id, volume);
}

void SoundEngine::seekTo(int id, float seconds) {
    Sound* sound = _find(id);
    if (!sound) return;
    // The clock also decides when a sound that does not loop leaves the list, so it has to move
    // together with the playback.
    sound->elapsed = seconds;
    SoundEngineImpl::seekTo(id, seconds);
}

void SoundEngine::seekMusicTo(float seconds) { seekTo(MUSIC_ID, seconds); }

float SoundEngine::getElapsedTime(int id) {
    const Sound* sound = _find(id);
    if (!sound) return 0;
    // A remainder by zero would be NaN: a sound of no length reads its clock.
    if (sound->duration == 0) return sound->elapsed;
    // A looping sound of 2 s whose clock stands at 5 s reads 1 s.
    return std::fmod(sound->elapsed, sound->duration);
}

float SoundEngine::getMusicElapsedTime() { return getElapsedTime(MUSIC_ID); }

float SoundEngine::getDuration(const std::string& name) {
    auto it = _registeredSounds.find(name);
    return it == _registeredSounds.end() ? 0.0f : it->second.duration;
}

bool SoundEngine::isRunning(int id) { return _find(id) != nullptr; }

// --- Muting -----------------------------------------------------------------------------------

void SoundEngine::muteSounds() {
    if (_soundsMute) return;
    _soundsMute = true;
    for (const Sound& sound : _runningSounds) {
        // Goes to SoundEngineImpl directly, since _setVolume would overwrite the stored volume
        // with 0 and leave unmuteSounds nothing to restore.
        if (!sound.music) SoundEngineImpl::setVolume(sound.id, 0);
    }
}

void SoundEngine::unmuteSounds() {
    if (!_soundsMute) return;
    _soundsMute = false;
    for (const Sound& sound : _runningSounds) {
        if (!sound.music) SoundEngineImpl::setVolume(sound.id, sound.volume);
    }
}

void SoundEngine::muteMusic() {
    if (_musicMute) return;
    _musicMute = true;
    for (const Sound& sound : _runningSounds) {
        if (sound.music) SoundEngineImpl::setVolume(sound.id, 0);
    }
}

void SoundEngine::unmuteMusic() {
    if (!_musicMute) return;
    _musicMute = false;
    for (const Sound& sound : _runningSounds) {
        if (sound.music) SoundEngineImpl::setVolume(sound.id, sound.volume);
    }
}

void SoundEngine::setMuted(bool muted) {
    if (muted) {
        muteMusic();
        muteSounds();
    } else {
        unmuteMusic();
        unmuteSounds();
    }
}

// --- The list ---------------------------------------------------------------------------------

SoundEngine::Sound* SoundEngine::_find(int id) {
    // The result points into the vector, so it must not be kept across a play, a stop or a frame
    // update, which can move or erase entries.
    for (Sound& sound : _runningSounds) {
        if (sound.id == id) return &sound;
    }
    return nullptr;
}

void SoundEngine::_remove(int id) {
    for (auto it = _runningSounds.begin(); it != _runningSounds.end(); ++it) {
        if (it->id == id) {
            _runningSounds.erase(it);
            return;
        }
    }
}

void SoundEngine::_onUpdateEvent(float dt) {
    if (_allPaused) return;
    // Walks by index because entries are erased on the way. An erase moves the next sound into
    // slot i, so those branches continue at once without counting up, and the reference to the
    // erased sound is not used again.
    for (std::size_t i = 0; i < _runningSounds.size();) {
        Sound& sound = _runningSounds[i];
        if (sound.paused) {
            ++i;
            continue;
        }
        sound.elapsed += dt;
        // A sound of 2 s is dropped once its clock passes 3 s, together with a fade that is still
        // under way.
        if (!sound.loop && sound.elapsed > sound.duration + END_GRACE_SECONDS) {
            // It has ended by itself: no back-end call.
            _runningSounds.erase(_runningSounds.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (sound.fading) {
            sound.fadeElapsed += dt;
            // A fade of 0 s fails this test on its first frame, so the division below never has a
            // zero divisor.
            if (sound.fadeElapsed < sound.fadeDuration) {
                const float t = sound.fadeElapsed / sound.fadeDuration;
                // For a fade from 1 to 0.2 over 2 s, 0.5 s in, t is 0.25 and the volume 1 + 0.25 *
                // (0.2 - 1) = 0.8.
                _setVolume(sound, sound.fadeStartVolume + t * (sound.fadeTargetVolume - sound.fadeStartVolume));
            } else {
                // Sets the target itself, because a frame rarely lands exactly on the end and t
                // could pass 1.
                _setVolume(sound, sound.fadeTargetVolume);
                sound.fading = false;
                if (sound.stopAfterFade) {
                    // Unlike a sound that has run out, this one may still be playing, so the
                    // back-end must stop it before its id is lost with the entry.
                    SoundEngineImpl::stop(sound.id);
                    _runningSounds.erase(_runningSounds.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
            }
        }
        ++i;
    }
}

void SoundEngine::_onApplicationDidEnterBackgroundEvent() { pauseAll(); }

void SoundEngine::_onApplicationWillEnterForegroundEvent() { resumeAll(); }
