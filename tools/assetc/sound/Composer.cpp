/*
 * Turns a song recipe into a sorted list of timed notes, then renders that list into one sample
 * buffer. composeSong lays the form out as bars with chords in a SongContext and hands it to one
 * writer per part, picked by the part's role; each writer reads the context and appends to a
 * shared event list. Written lines are appended after the parts, and the whole list is then sorted
 * by time. renderSong depends on that order, because a note's index goes into the seed of its
 * sound. Random numbers come from seeded streams, so the number and order of draws shape the
 * result.
 */
#include "tools/assetc/sound/Composer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "tools/assetc/sound/Mix.h"
#include "tools/assetc/sound/Voice.h"

namespace assetc::sound {

namespace {

// Semitones above the tonic for each scale degree. The song's mode is cast to the row index, so
// the rows must stay in step with its numeric values. Neighbouring degrees lie at most two
// semitones apart in every row, which writeBass relies on when it moves a note by one to reach the
// scale.
const int MODE_STEPS[5][7] = {
    {0, 2, 4, 5, 7, 9, 11}, // major
    {0, 2, 3, 5, 7, 8, 10}, // minor
    {0, 2, 3, 5, 7, 9, 10}, // dorian
    {0, 2, 4, 5, 7, 9, 10}, // mixolydian
    {0, 2, 4, 6, 7, 9, 11}, // lydian
};

// The note's place in the octave, 0 (C) to 11 (B).
int pitchClass(int midi) { return ((midi % 12) + 12) % 12; }

// 32-bit FNV-1a. The value feeds the melody's theme seed, so any change here gives every style a
// new tune.
uint32_t hashText(const std::string& s) {
    uint32_t h = 2166136261u;
    // Reading bytes as unsigned gives the same hash whether or not the platform's char is signed.
    for (unsigned char c : s) {
        h = (h ^ c) * 16777619u;
    }
    return h;
}

// The chord pointers refer into the song's progressions, so bars are valid only while the SongDef
// lives unchanged. writePad also compares these addresses to tell a held chord from a new one.
struct Bar {
    int index = 0;
    double start = 0.0; // seconds
    std::string style;
    const ChordDef* chord = nullptr;
    int inSection = 0; // bar number inside its section
    // Chord of the following bar, across section borders too; null in the last bar of the song.
    const ChordDef* next = nullptr;
};

// What every part writer needs to know of the song: its bars with their
// chords, the beat, and the key's scale and chords.
class SongContext {
public:
    explicit SongContext(const SongDef& song) : _song(song) {
        _beat = 60.0 / song.tempo;
        int index = 0;
        for (const SectionDef& sec : song.form) {
            // A section whose style has no progression throws here. The progression must hold at
            // least one chord, since its size is the divisor below.
            const std::vector<ChordDef>& prog = song.progressions.at(sec.style);
            for (int b = 0; b < sec.bars; ++b) {
                Bar bar;
                bar.index = index;
                bar.start = song.offset + index * barSeconds(song);
                bar.style = sec.style;
                // The progression restarts with each section and repeats to fill it: with 4
                // chords, bar 5 of a section (counted from 0) takes chord 1.
                bar.chord = &prog[static_cast<size_t>(b) % prog.size()];
                bar.inSection = b;
                _bars.push_back(bar);
                ++index;
            }
        }
        // Needs the finished bar list, so it runs as a second pass.
        for (size_t i = 0; i + 1 < _bars.size(); ++i) {
            _bars[i].next = _bars[i + 1].chord;
        }
    }

    const std::vector<Bar>& bars() const { return _bars; }
    double beat() const { return _beat; }

    // Seconds of a beat position inside a bar, with swing on the off-beat
    // eighths.
    double time(const Bar& bar, double beatPos) const {
        const double frac = beatPos - std::floor(beatPos);
        // Only positions halfway through a beat are delayed. At 120 bpm with swing 0.2, position
        // 1.5 becomes 1.6 beats, which is 0.8 s after the bar starts.
        if (std::fabs(frac - 0.5) < 1e-6) {
            beatPos += _song.swing * 0.5;
        }
        return bar.start + beatPos * _beat;
    }

    int chordRoot(const ChordDef& c) const {
        // Degrees count from 1 to 7. In A minor (tonic class 9), degree 6 without an accidental
        // gives 9 + 8 = 17, which wraps to 5, an F.
        return pitchClass(_song.tonic + MODE_STEPS[static_cast<int>(_song.mode)][c.degree - 1] + c.accidental);
    }

    std::vector<int> chordClasses(const ChordDef& c) const {
        // Classes keep the order of the chord's intervals, and writeMelody counts on the first
        // two. Intervals beyond an octave fold back, so 14 above the root becomes 2.
        std::vector<int> out;
        const int root = chordRoot(c);
        for (int iv : c.intervals) {
            out.push_back(pitchClass(root + iv));
        }
        return out;
    }

    bool inScale(int midi) const {
        const int rel = pitchClass(midi - _song.tonic);
        const int* steps = MODE_STEPS[static_cast<int>(_song.mode)];
        return std::find(steps, steps + 7, rel) != steps + 7;
    }

    // Moves `steps` notes along the scale (a note off the scale first snaps).
    int moveInScale(int midi, int steps) const {
        // Each step walks by semitones to the next scale note in that direction. In C major, 60
        // moved by 2 gives 64, while 61 moved by 1 gives 62. With 0 steps the pitch comes back
        // unchanged, even off the scale.
        int m = midi;
        const int dir = steps >= 0 ? 1 : -1;
        for (int k = 0; k < std::abs(steps); ++k) {
            do {
                m += dir;
            } while (!inScale(m));
        }
        return m;
    }

    // The pitch of class set `classes` nearest to `midi` (ties go up).
    static int nearest(int midi, const std::vector<int>& classes) {
        // Widens the distance one semitone at a time and tries the upper pitch first. An empty
        // class set falls through and returns midi itself.
        for (int d = 0; d < 12; ++d) {
            for (int m : {midi + d, midi - d}) {
                if (std::find(classes.begin(), classes.end(), pitchClass(m)) != classes.end()) {
                    return m;
                }
            }
        }
        return midi;
    }

    const SongDef& song() const { return _song; }

private:
    const SongDef& _song;
    std::vector<Bar> _bars;
    double _beat = 0.5;
};

// Whether a part plays in bars of the style ("all" plays in every style).
bool playsInStyle(const PartDef& part, const std::string& style) {
    // An empty style list matches nothing, so such a part stays silent.
    return std::find(part.styles.begin(), part.styles.end(), style) != part.styles.end() ||
           std::find(part.styles.begin(), part.styles.end(), "all") != part.styles.end();
}

// Adds a part's notes to the song's events, each a little off the grid and
// in velocity, as a human hand plays.
class NoteWriter {
public:
    NoteWriter(const PartDef& part, std::vector<NoteEvent>& out, Random& rng) : _part(part), _out(out), _rng(rng) {}

    // Makes two random draws per note, first for time and then for velocity. The writers share
    // this generator for their own choices, so an extra draw would change everything the part
    // plays afterwards.
    void note(double time, double gate, int midi, double velocity) {
        NoteEvent e;
        // Shifts the onset by up to 4 ms either way; the floor at 0 keeps a note at the very start
        // from landing before the song.
        e.time = std::max(0.0, time + 0.004 * _rng.bipolar()); // a human hand
        e.gate = gate;
        e.midi = midi;
        e.velocity = std::clamp(velocity * (1.0 + 0.06 * _rng.bipolar()), 0.05, 1.0);
        e.patch = _part.patch;
        e.gainDb = _part.gainDb;
        e.pan = _part.pan;
        _out.push_back(e);
    }

private:
    const PartDef& _part;
    std::vector<NoteEvent>& _out;
    Random& _rng;
};

// --- Pads: voice-led chords -------------------------------------------------

std::vector<int> voiceChord(const std::vector<int>& classes, int center, const std::vector<int>& previous) {
    // Tries every inversion in three octave positions and keeps the cheapest, counting distance
    // from the center and, after a chord of equal size, the semitones each voice moves. For C
    // major around 67 with no previous chord, 60-64-67 costs 1.33 and 64-67-72 costs 0.27, so the
    // latter wins. Only the first four classes are voiced, and an empty chord gives an empty
    // voicing.
    std::vector<int> best;
    double bestCost = 1e9;
    const size_t k = std::min<size_t>(classes.size(), 4);
    for (size_t inv = 0; inv < k; ++inv) {
        for (int shift = -12; shift <= 12; shift += 12) {
            std::vector<int> v;
            int m = center - 7 + shift;
            for (size_t j = 0; j < k; ++j) {
                const int want = classes[(inv + j) % k];
                // Climbs to the next pitch of the wanted class, so the voices come out strictly
                // ascending and voice j can be compared with voice j of the previous chord.
                while (pitchClass(m) != want) {
                    ++m;
                }
                v.push_back(m);
                ++m;
            }
            double mean = 0.0;
            for (int x : v) {
                mean += x;
            }
            mean /= static_cast<double>(v.size());
            double cost = 0.4 * std::fabs(mean - center);
            // Chords of different sizes have no voice-to-voice match, so only closeness to the
            // center counts between them.
            if (previous.size() == v.size()) {
                for (size_t j = 0; j < v.size(); ++j) {
                    cost += std::abs(v[j] - previous[j]);
                }
            }
            if (cost < bestCost) {
                bestCost = cost;
                best = v;
            }
        }
    }
    return best;
}

void writePad(const SongContext& ctx, const PartDef& part, std::vector<NoteEvent>& out, Random& rng) {
    // Chords gather around the G of the part's octave, whatever the key.
    const int center = 12 * (part.octave + 1) + 7;
    std::vector<int> previous;
    const double bar = barSeconds(ctx.song());
    NoteWriter w(part, out, rng);
    const auto& bars = ctx.bars();
    for (size_t i = 0; i < bars.size(); ++i) {
        if (!playsInStyle(part, bars[i].style)) {
            // After a silent bar there is no chord to lead from, so the next voicing is chosen by
            // the center alone.
            previous.clear();
            continue;
        }
        // A chord held over several bars is one long note.
        size_t j = i + 1;
        // Chords match by address, so a chord entered twice in a progression is struck twice. The
        // inSection test ends the note at a section border even when the same style follows.
        while (j < bars.size() && playsInStyle(part, bars[j].style) && bars[j].chord == bars[i].chord &&
               bars[j].style == bars[i].style && bars[j].inSection != 0) {
            ++j;
        }
        const std::vector<int> voicing = voiceChord(ctx.chordClasses(*bars[i].chord), center, previous);
        double start = bars[i].start;
        // The first chord swells in from the very start of the song.
        if (bars[i].index == 0) {
            // Bar 0 begins at the song's offset. With an offset of 2 s and one 2 s bar, the chord
            // sounds from 0 to just before 4 s.
            start = 0.0;
        }
        const double end = bars[i].start + static_cast<double>(j - i) * bar;
        for (int m : voicing) {
            w.note(start, end - start - 0.01, m, 0.7);
        }
        previous = voicing;
        // The loop's own increment then resumes at j, the first bar not covered by this note.
        i = j - 1;
    }
}

// --- Bass ---------------------------------------------------------------------

void writeBass(const SongContext& ctx, const PartDef& part, std::vector<NoteEvent>& out, Random& rng) {
    NoteWriter w(part, out, rng);
    const int meter = ctx.song().meter;
    const double beat = ctx.beat();
    for (const Bar& bar : ctx.bars()) {
        if (!playsInStyle(part, bar.style)) {
            continue;
        }
        // Starts on the C of the part's octave and climbs to the root, so roots stay within the
        // eleven semitones above that C.
        int root = 12 * (part.octave + 1);
        while (pitchClass(root) != ctx.chordRoot(*bar.chord)) {
            ++root;
        }
        const std::vector<int>& iv = bar.chord->intervals;
        // The chord's third interval serves as its fifth, so altered fifths are followed; shorter
        // chords use a perfect fifth.
        const int fifth = root + (iv.size() > 2 ? iv[2] : 7);
        if (part.density < 1.0) {
            w.note(ctx.time(bar, 0), (meter - 0.2) * beat, root, 0.85);
        } else if (meter == 4) {
            w.note(ctx.time(bar, 0), 1.5 * beat, root, 0.9);
            w.note(ctx.time(bar, 2), 0.9 * beat, fifth, 0.72);
            if (part.density >= 1.5 && bar.next) {
                // A step towards the next bar's root.
                int next = root;
                while (pitchClass(next) != ctx.chordRoot(*bar.next)) {
                    ++next;
                }
                // Brings the next root to within 5 semitones below or 6 above the current one.
                // From C at 36 to G, 43 is 7 away and becomes 31.
                if (next - root > 6) {
                    next -= 12;
                }
                // Two semitones short of the target, on the side the line comes from.
                const int approach = next > root ? next - 2 : next + 2;
                // From C at 36 to F at 41 in C major, the approach is 39; that is off the scale,
                // so 40 is played.
                w.note(ctx.time(bar, 3), 0.9 * beat, ctx.inScale(approach) ? approach : approach + 1, 0.65);
            } else {
                w.note(ctx.time(bar, 3), 0.9 * beat, root, 0.66);
            }
        } else if (meter == 3) {
            w.note(ctx.time(bar, 0), 1.8 * beat, root, 0.9);
            w.note(ctx.time(bar, 2), 0.9 * beat, fifth, 0.68);
        } else {
            w.note(ctx.time(bar, 0), (meter - 0.2) * beat, root, 0.85);
        }
    }
}

// --- Arpeggio and chimes ------------------------------------------------------

std::vector<int> chordTonesFrom(const SongContext& ctx, const ChordDef& chord, int octave) {
    // Gives the chord's tones upward from its root in the given octave, plus the lowest tone an
    // octave higher. The chord needs at least one interval, so the result holds at least two
    // tones, as writeArp and writeChime require.
    std::vector<int> tones;
    int m = 12 * (octave + 1);
    const int root = ctx.chordRoot(chord);
    while (pitchClass(m) != root) {
        ++m;
    }
    for (int iv : chord.intervals) {
        tones.push_back(m + iv);
    }
    std::sort(tones.begin(), tones.end());
    // Added after the sort, so with an interval above 12 this octave tone is not the highest one.
    tones.push_back(tones.front() + 12);
    return tones;
}

void writeArp(const SongContext& ctx, const PartDef& part, std::vector<NoteEvent>& out, Random& rng) {
    NoteWriter w(part, out, rng);
    const double step = part.density >= 1.0 ? 0.5 : 1.0;
    const int meter = ctx.song().meter;
    for (const Bar& bar : ctx.bars()) {
        if (!playsInStyle(part, bar.style)) {
            continue;
        }
        const std::vector<int> tones = chordTonesFrom(ctx, *bar.chord, part.octave);
        std::vector<size_t> pattern;
        for (size_t k = 0; k < tones.size(); ++k) {
            pattern.push_back(k);
        }
        // Walks back down without repeating the top or bottom tone. Four tones give 0 1 2 3 2 1,
        // so the figure loops smoothly. With two tones the loop does not run.
        for (size_t k = tones.size() - 2; k >= 1; --k) {
            pattern.push_back(k);
        }
        const int steps = static_cast<int>(meter / step);
        for (int s = 0; s < steps; ++s) {
            // The pattern restarts in each bar: eight eighth notes over a six-step pattern play 0
            // 1 2 3 2 1 0 1.
            const int m = tones[pattern[static_cast<size_t>(s) % pattern.size()]];
            w.note(ctx.time(bar, s * step), step * ctx.beat() * 0.9, m, s % 2 == 0 ? 0.72 : 0.58);
        }
    }
}

void writeChime(const SongContext& ctx, const PartDef& part, std::vector<NoteEvent>& out, Random& rng) {
    NoteWriter w(part, out, rng);
    const int every = part.density >= 1.0 ? 1 : part.density >= 0.5 ? 2 : 4;
    const int meter = ctx.song().meter;
    for (const Bar& bar : ctx.bars()) {
        // Counts bars from the start of the song, not of the section, so the spacing runs on
        // across section borders.
        if (!playsInStyle(part, bar.style) || bar.index % every != 0) {
            continue;
        }
        const std::vector<int> tones = chordTonesFrom(ctx, *bar.chord, part.octave);
        const size_t a = static_cast<size_t>(rng.below(static_cast<int>(tones.size())));
        w.note(ctx.time(bar, 0), 1.5 * ctx.beat(), tones[a], 0.7);
        if (rng.uniform() < 0.5) {
            size_t b = static_cast<size_t>(rng.below(static_cast<int>(tones.size())));
            // Moves on to the next tone so the answer differs from the first chime.
            if (b == a) {
                b = (b + 1) % tones.size();
            }
            // The answer falls on a whole beat and so escapes the swing: beat 2 in meter 4, and
            // 1.5 + 0.5 = 2 in meter 3.
            w.note(ctx.time(bar, meter / 2.0 + 0.5 * (meter % 2)), 1.5 * ctx.beat(), tones[b], 0.55);
        }
    }
}

// --- Drums --------------------------------------------------------------------

void writeDrum(const SongContext& ctx, const PartDef& part, std::vector<NoteEvent>& out, Random& rng) {
    NoteWriter w(part, out, rng);
    const int meter = ctx.song().meter;
    // Seconds, not beats. The gate matters only for patch layers without a duration of their own,
    // as renderSong prefers layer.dur.
    const double gate = 0.1;
    for (const Bar& bar : ctx.bars()) {
        if (!playsInStyle(part, bar.style)) {
            continue;
        }
        if (part.role == "kick") {
            w.note(ctx.time(bar, 0), gate, 36, 0.9);
            if (meter == 4) {
                w.note(ctx.time(bar, 2), gate, 36, 0.72);
                if (part.density >= 1.5) {
                    w.note(ctx.time(bar, 2.5), gate, 36, 0.5);
                }
            }
        } else if (part.role == "snare") {
            if (meter == 4) {
                w.note(ctx.time(bar, 1), gate, 38, 0.8);
                w.note(ctx.time(bar, 3), gate, 38, 0.8);
            } else {
                // Outside meter 4 a soft stroke falls on every beat but the first.
                for (int b = 1; b < meter; ++b) {
                    w.note(ctx.time(bar, b), gate, 38, 0.55);
                }
            }
        } else { // hat
            const double step = part.density >= 1.0 ? 0.5 : 1.0;
            const int steps = static_cast<int>(meter / step);
            for (int s = 0; s < steps; ++s) {
                const bool onBeat = std::fmod(s * step, 1.0) == 0.0;
                // This draw comes on top of the two inside note, so each hat stroke uses three
                // random numbers.
                w.note(ctx.time(bar, s * step), gate, 42, (onBeat ? 0.7 : 0.45) + 0.1 * rng.bipolar());
            }
        }
    }
}

// --- Melody -------------------------------------------------------------------

struct MotifNote {
    double beat;  // start inside the bar
    double beats; // length
    int step;     // scale steps from the previous note
};
using MotifBar = std::vector<MotifNote>;
using Phrase = std::vector<MotifBar>; // four bars

// The rhythms a melody bar is made of, in beats (a negative length is a
// rest), chosen by meter and density; the last bar of a phrase cadences.
const std::vector<std::vector<double>>& rhythmCells(int meter, double density, bool cadence) {
    // The absolute lengths of every cell add up to the meter, so a bar is filled exactly; new
    // cells must keep to this.
    static const std::vector<std::vector<double>> sparse4 = {{2, 2}, {3, 1}, {4}, {1, -1, 2}, {2, -1, 1}};
    static const std::vector<std::vector<double>> medium4 = {{1, 1, 1, 1}, {1.5, 0.5, 2},    {1, 0.5, 0.5, 2},
                                                             {2, 1, 1},    {0.5, 0.5, 1, 2}, {1, 1, 2}};
    static const std::vector<std::vector<double>> busy4 = {
        {0.5, 0.5, 0.5, 0.5, 1, 1}, {1, 0.5, 0.5, 1, 1}, {0.5, 1, 0.5, 1, 1}, {1.5, 0.5, 1, 1}};
    static const std::vector<std::vector<double>> cadence4 = {{1, 3}, {2, 2}, {4}, {1, 1, 2}};
    static const std::vector<std::vector<double>> sparse3 = {{2, 1}, {3}, {1, 2}};
    static const std::vector<std::vector<double>> medium3 = {{1, 1, 1}, {1.5, 0.5, 1}, {2, 1}, {1, 0.5, 0.5, 1}};
    static const std::vector<std::vector<double>> busy3 = {{0.5, 0.5, 1, 1}, {1, 0.5, 0.5, 0.5, 0.5}, {1, 1, 0.5, 0.5}};
    static const std::vector<std::vector<double>> cadence3 = {{3}, {1, 2}};
    static std::map<int, std::vector<std::vector<double>>> plain;
    if (meter == 4) {
        return cadence ? cadence4 : density < 0.75 ? sparse4 : density > 1.3 ? busy4 : medium4;
    }
    if (meter == 3) {
        return cadence ? cadence3 : density < 0.75 ? sparse3 : density > 1.3 ? busy3 : medium3;
    }
    // Other meters get one cell of single beats, whatever the density or cadence. It is built once
    // per meter, and std::map leaves its elements in place, so references returned earlier stay
    // valid.
    auto& p = plain[meter];
    if (p.empty()) {
        p.push_back(std::vector<double>(static_cast<size_t>(meter), 1.0));
    }
    return p;
}

Phrase makePhrase(int meter, double density, Random& rng) {
    // Makes one draw for a bar's cell if there is a choice, then one per sounding note. Rests only
    // move the position and draw nothing.
    Phrase phrase;
    for (int b = 0; b < 4; ++b) {
        const bool cadence = b == 3;
        const auto& choices = rhythmCells(meter, density, cadence);
        const std::vector<double>& cell = choices[static_cast<size_t>(rng.below(static_cast<int>(choices.size())))];
        const int tendency = b < 2 ? 1 : -1; // an arch: up, then home
        MotifBar bar;
        double pos = 0.0;
        for (double len : cell) {
            if (len < 0) {
                pos += -len;
                continue;
            }
            const double u = rng.uniform();
            // The chances are 45% for one step along the tendency, 15% for two, 25% for one step
            // back and 15% for a repeated pitch.
            int step = u < 0.45 ? tendency : u < 0.6 ? 2 * tendency : u < 0.85 ? -tendency : 0;
            bar.push_back({pos, len, step});
            pos += len;
        }
        phrase.push_back(bar);
    }
    return phrase;
}

void writeMelody(const SongContext& ctx, const PartDef& part, std::vector<NoteEvent>& out, Random& rng) {
    NoteWriter w(part, out, rng);
    const SongDef& song = ctx.song();
    // The tune moves around the A of the part's octave, whatever the key.
    const int center = 12 * (part.octave + 1) + 9;
    // For octave 4 the center is 69 and the steps stay within 61 to 78.
    const int lo = center - 8, hi = center + 9;
    // One theme per style: every section of that style sings the same tune.
    std::map<std::string, std::vector<Phrase>> themes;
    auto theme = [&](const std::string& style) -> const std::vector<Phrase>& {
        auto it = themes.find(style);
        if (it == themes.end()) {
            // Seeded without the part's position or the stream used for timing, so reordering
            // parts or styles leaves the tune alone. The two phrases share this stream, so A must
            // be made before B.
            Random trng(mixSeed(song.seed, part.seed, hashText(style)));
            std::vector<Phrase> t;
            t.push_back(makePhrase(song.meter, part.density, trng)); // A
            t.push_back(makePhrase(song.meter, part.density, trng)); // B
            it = themes.emplace(style, std::move(t)).first;
        }
        return it->second;
    };
    // A 16-bar cycle that starts over in longer sections: bar 9 of a section is bar 1 of the third
    // phrase, B.
    static const int FORM[4] = {0, 0, 1, 0}; // A A B A

    // The line starts near its center on the song's first chord. From then on cur carries the last
    // pitch over bars and silent sections, and since phrases store steps rather than pitches, a
    // repeated phrase can land on other notes.
    int cur = SongContext::nearest(center, ctx.chordClasses(*ctx.bars().front().chord));
    for (const Bar& bar : ctx.bars()) {
        if (!playsInStyle(part, bar.style)) {
            continue;
        }
        const int phraseNo = bar.inSection / 4;
        const int barInPhrase = bar.inSection % 4;
        const Phrase& phrase = theme(bar.style)[static_cast<size_t>(FORM[phraseNo % 4])];
        const MotifBar& motif = phrase[static_cast<size_t>(barInPhrase)];
        const std::vector<int> chord = ctx.chordClasses(*bar.chord);
        std::vector<int> roots = {chord[0]};
        if (chord.size() > 1) {
            roots.push_back(chord[1]);
        }
        for (size_t k = 0; k < motif.size(); ++k) {
            const MotifNote& n = motif[k];
            int target = ctx.moveInScale(cur, n.step);
            // A step that would leave the range is taken the other way instead.
            if (target > hi || target < lo) {
                target = ctx.moveInScale(cur, -n.step);
            }
            const bool strong = n.beat == 0.0 || (song.meter == 4 && n.beat == 2.0) || n.beats >= 1.5;
            const bool last = barInPhrase == 3 && k + 1 == motif.size();
            if (last) {
                // A phrase ends on one of the chord's first two tones. Over C-E-G a target of 67
                // is already a chord tone, yet it moves to 64.
                target = SongContext::nearest(target, roots);
            } else if (strong) {
                target = SongContext::nearest(target, chord);
            }
            // Moving to a chord tone can overshoot the range, so two semitones of slack are left:
            // 59 to 80 for octave 4.
            target = std::clamp(target, lo - 2, hi + 2);
            const double velocity = strong ? 0.85 : 0.7;
            w.note(ctx.time(bar, n.beat), n.beats * ctx.beat() * 0.92, target, velocity);
            cur = target;
        }
    }
}

// --- Written lines ------------------------------------------------------------

void writeLine(const SongDef& song, const LineDef& line, std::vector<NoteEvent>& out) {
    const double beat = 60.0 / song.tempo;
    double pos = line.startBeat;
    for (const NoteDef& n : line.notes) {
        // All pitches of one entry start together. An entry without pitches is a rest, because the
        // position still advances by its beats.
        for (int m : n.midi) {
            NoteEvent e;
            e.time = song.offset + pos * beat;
            e.gate = n.beats * beat * 0.95;
            e.midi = m;
            e.velocity = n.velocity;
            e.patch = line.patch;
            e.gainDb = line.gainDb;
            e.pan = line.pan;
            out.push_back(e);
        }
        pos += n.beats;
    }
}

} // namespace

double barSeconds(const SongDef& song) { return song.meter * 60.0 / song.tempo; }

double songLength(const SongDef& song) {
    if (song.length) {
        return *song.length;
    }
    int bars = 0;
    for (const SectionDef& s : song.form) {
        bars += s.bars;
    }
    return song.offset + bars * barSeconds(song);
}

std::vector<NoteEvent> composeSong(const SongDef& song) {
    std::vector<NoteEvent> out;
    // Without a form there are no bars to write parts over, and writeMelody reads the first bar
    // unconditionally. Written lines need no form and are still added.
    if (!song.form.empty()) {
        SongContext ctx(song);
        using PartWriter = void (*)(const SongContext&, const PartDef&, std::vector<NoteEvent>&, Random&);
        static const std::map<std::string, PartWriter> writers = {
            {"pad", writePad},     {"bass", writeBass}, {"melody", writeMelody}, {"arp", writeArp},
            {"chime", writeChime}, {"kick", writeDrum}, {"snare", writeDrum},    {"hat", writeDrum}};
        for (size_t i = 0; i < song.parts.size(); ++i) {
            const PartDef& part = song.parts[i];
            // Each part has its own stream, so editing one part leaves the others as they were.
            // Its position is in the seed, so moving a part changes its timing and random choices.
            Random rng(mixSeed(song.seed, static_cast<uint32_t>(i) + 1, part.seed));
            writers.at(part.role)(ctx, part, out, rng);
        }
    }
    for (const LineDef& line : song.lines) {
        writeLine(song, line, out);
    }
    // Stable, so notes with equal times keep the order in which they were written, and with it
    // their index in renderSong.
    std::stable_sort(out.begin(), out.end(), [](const NoteEvent& a, const NoteEvent& b) { return a.time < b.time; });
    return out;
}

Audio renderSong(const SongDef& song, const std::map<std::string, PatchDef>& patches) {
    Audio audio;
    audio.channels = song.channels;
    const double length = songLength(song);
    const size_t frames = static_cast<size_t>(std::llround(length * SAMPLE_RATE));
    audio.samples.assign(frames * static_cast<size_t>(song.channels), 0.0f);

    const std::vector<NoteEvent> events = composeSong(song);
    for (size_t e = 0; e < events.size(); ++e) {
        const NoteEvent& ev = events[e];
        // A note starting past the end is dropped in a song that plays once; a looping song keeps
        // it and leaves its placement to addVoice.
        if (!song.loop && ev.time >= length) {
            continue;
        }
        const PatchDef& patch = patches.at(ev.patch);
        // The exponent makes soft notes softer than linear: velocity 0.5 gives about 0.41. Patch
        // and part gains are added in dB before conversion.
        const double gain = std::pow(ev.velocity, 1.3) * dbToGain(patch.gainDb + ev.gainDb);
        for (size_t li = 0; li < patch.layers.size(); ++li) {
            const LayerDef& layer = patch.layers[li];
            Trigger tr;
            tr.baseFreq = midiToHz(ev.midi);
            // A layer with its own duration ignores how long the note is held. Otherwise the
            // release follows the gate and lasts at least 2 ms.
            tr.length = layer.dur > 0.0 ? layer.dur : ev.gate + std::max(layer.release, 0.002);
            tr.gain = gain;
            // Gives each layer of each note its own noise. Inserting a note renumbers the ones
            // after it and so changes their seeds too.
            tr.seed = mixSeed(song.seed, static_cast<uint32_t>(e), static_cast<uint32_t>(li));
            const std::vector<float> voice = renderVoice(layer, tr);
            addVoice(audio, voice, std::lround((ev.time + layer.at) * SAMPLE_RATE),
                     std::clamp(ev.pan + layer.pan, -1.0, 1.0), song.loop);
        }
    }
    // Runs once, after all voices are in the buffer, since it works on the complete mix.
    finishAs(audio, song);
    return audio;
}

} // namespace assetc::sound
