#pragma once
// The sequencer: turns a song recipe (key, tempo, chord progressions, a form
// of styled sections and parts) into timed notes, and the notes into music.
//
// Generated parts follow the chords of each bar: pads hold voice-led chords,
// the bass walks root and fifth, arpeggios break the chord, chimes ring
// sparse chord tones, the melody is built from four-bar phrases (a motif,
// its repeat, a contrasting phrase and the motif again, each ending on a
// chord tone) and drums play gentle patterns. The same seed gives the same
// music on every machine.

#include <string>
#include <vector>

#include "tools/assetc/sound/Dsp.h"
#include "tools/assetc/sound/Recipe.h"

namespace assetc::sound {

struct NoteEvent {
    double time = 0.0; // seconds from the start of the song
    double gate = 0.0; // seconds the note is held
    int midi = 60;
    double velocity = 1.0; // 0..1
    std::string patch;
    double gainDb = 0.0; // the part's gain
    double pan = 0.0;
};

// The song's length in seconds: its 'length', else offset + the form.
double songLength(const SongDef& song);
// Seconds per bar.
double barSeconds(const SongDef& song);

// Every note of the song in time order.
std::vector<NoteEvent> composeSong(const SongDef& song);

// Renders the notes with the file's patches, adds the room and finishes the
// level. A looping song is one seamless period.
Audio renderSong(const SongDef& song, const std::map<std::string, PatchDef>& patches);

} // namespace assetc::sound
