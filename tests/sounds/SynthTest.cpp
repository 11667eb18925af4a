// Rendering: loops that join, one-shots that are faded and levelled, songs
// whose notes follow the key and the chords, and an encoder whose files
// decode to exactly what was rendered.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "tools/assetc/sound/Build.h"
#include "tools/assetc/sound/Composer.h"
#include "tools/assetc/sound/Effect.h"
#include "tools/assetc/sound/Mix.h"
#include "tools/assetc/sound/Ogg.h"

using namespace assetc::sound;

namespace {

// ASSERT macros cannot be used in a function that returns a value, so a rejected recipe is
// reported with EXPECT and goes on as an empty RecipeFile.
RecipeFile parse(const std::string& text) {
    Diagnostic error;
    std::optional<RecipeFile> r = parseRecipe(text, "test.snd", error);
    EXPECT_TRUE(r.has_value()) << error.text();
    return r.value_or(RecipeFile{});
}

// A sound wins over a song when the text has both. A song also needs the file's patches, because
// its parts name them. Text with neither gives an empty Audio.
Audio renderFirst(const std::string& text) {
    const RecipeFile r = parse(text);
    if (!r.sounds.empty()) {
        return renderSound(r.sounds[0]);
    }
    return r.songs.empty() ? Audio{} : renderSong(r.songs[0], r.patches);
}

// The bounds index samples, not frames, so in a stereo Audio a window covers half the time it
// would in mono. The range must not be empty, as its length is the divisor.
double rms(const Audio& a, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) {
        sum += static_cast<double>(a.samples[i]) * a.samples[i];
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The largest step between neighbouring samples inside the sound.
double largestStep(const Audio& a) {
    // The jump from the last sample back to the first is left out on purpose: that is the one the
    // loop test holds against this result.
    double m = 0.0;
    for (size_t i = 1; i < a.samples.size(); ++i) {
        m = std::max(m, static_cast<double>(std::fabs(a.samples[i] - a.samples[i - 1])));
    }
    return m;
}

// Noise and a steady tone together, so the join is tried on both. The loop line must keep this
// exact spelling, because the one-shot test cuts it out as text.
const char* const WIND = "sound wind\n"
                         "  length 2\n"
                         "  loop\n"
                         "  loudness -20\n"
                         "  layer pink\n"
                         "    bandpass 600 q 0.8\n"
                         "    wobble 0.7 1\n"
                         "    drift 0.6 0.5\n"
                         "  layer sine\n"
                         "    freq 330\n"
                         "    tremolo 3.3 0.5\n"
                         "    gain -10\n";

} // namespace

TEST(LoopRendering, ABedJoinsItsStartAtFullLevel) {
    const Audio a = renderFirst(WIND);
    ASSERT_EQ(a.frames(), 2u * SAMPLE_RATE);
    const size_t n = a.frames();
    const size_t w = SAMPLE_RATE / 50; // 20 ms
    const double level = rms(a, 0, n);
    EXPECT_GT(rms(a, 0, w), 0.4 * level) << "the start is faded in";
    EXPECT_GT(rms(a, n - w, n), 0.4 * level) << "the end is faded out";
    // The jump at the wrap may be as large as one the sound already makes inside, since no fixed
    // limit would suit noise. Indexing samples by the frame count holds for one channel only.
    EXPECT_LE(std::fabs(a.samples[0] - a.samples[n - 1]), largestStep(a));
}

// The voice runs from 0.8 s to 1.2 s in a sound of 1 s, so its last 0.2 s must be added in at the
// start instead of being cut off.
TEST(LoopRendering, AVoiceRunningPastTheEndGoesOnAtTheStart) {
    const Audio a = renderFirst("sound ring\n"
                                "  length 1\n"
                                "  loop\n"
                                "  layer sine\n"
                                "    at 0.8\n"
                                "    dur 0.4\n"
                                "    freq 440\n"
                                "    env 0.01 0 1 0.05\n");
    const size_t tenMs = SAMPLE_RATE / 100;
    EXPECT_GT(rms(a, 0, tenMs), 0.1) << "the last 0.2 s of the voice belong at the start";
    // This window, 0.3 s to 0.7 s, lies clear of the wrapped tail, even with a further 0.05 s of
    // release, and of the start at 0.8 s. Sound here would mean the tail was put in the wrong
    // place.
    EXPECT_LT(rms(a, SAMPLE_RATE * 3 / 10, SAMPLE_RATE * 7 / 10), 1e-4) << "silence between";
}

TEST(LoopRendering, TheSameRecipeWithoutLoopIsFadedAtBothEnds) {
    std::string oneShot = WIND;
    // Seven is the length of the loop line with its two spaces and line feed. If that line were
    // not found, replace would throw.
    oneShot.replace(oneShot.find("  loop\n"), 7, "");
    const Audio a = renderFirst(oneShot);
    // The ends must be exactly zero, not just quiet, so an offset added after the fade would fail
    // here.
    EXPECT_EQ(a.samples.front(), 0.0f);
    EXPECT_EQ(a.samples.back(), 0.0f);
}

TEST(Levels, PeakAndLoudnessTargetsAreMetAndNothingReachesFullScale) {
    // A peak of -6 dB is an amplitude of about 0.501, and the loudness target of -18 dB below is
    // an RMS of about 0.126.
    const Audio peaked =
        renderFirst("sound p\n  length 0.5\n  peak -6\n  layer saw\n    freq 220\n    env 0.01 0.2 0.5 0.1\n");
    EXPECT_NEAR(20.0 * std::log10(peakOf(peaked)), -6.0, 0.1);
    const Audio loud = renderFirst("sound l\n  length 1\n  loudness -18\n  layer noise\n    lowpass 2000\n");
    EXPECT_NEAR(20.0 * std::log10(rmsOf(loud)), -18.0, 0.5);
    // Asking for more than the limiter allows bends the peaks below -1 dBFS.
    const Audio hot = renderFirst("sound h\n  length 0.5\n  loudness -4\n  layer square\n    freq 100\n");
    EXPECT_LE(peakOf(hot), LIMIT_CEILING);
}

TEST(Levels, OneShotsLoseTheirOffset) {
    // A lone half-wave pulse is all offset.
    const Audio a =
        renderFirst("sound d\n  length 1\n  layer square\n    freq 0.5\n    width 0.5\n    env 0 0 1 0.05\n");
    // One cycle at 0.5 Hz takes 2 s, so the first half of it fills the whole 1 s sound. Without
    // the removal the mean would lie near the level of the pulse itself.
    double mean = 0.0;
    for (float s : a.samples) {
        mean += s;
    }
    EXPECT_LT(std::fabs(mean / static_cast<double>(a.samples.size())), 0.02);
}

// Each value between the bars goes to one name in order: v_0 gets 400 and v_1 gets 600.
TEST(Variants, GiveDifferentSoundsOfOneKind) {
    const RecipeFile r =
        parse("sound v_0 v_1\n  length 0.3\n  layer sine\n    freq 400|600\n    env 0.002 0.2 0 0.05\n");
    ASSERT_EQ(r.sounds.size(), 2u);
    const Audio a = renderSound(r.sounds[0]);
    const Audio b = renderSound(r.sounds[1]);
    ASSERT_EQ(a.frames(), b.frames());
    // Zero crossings count the pitch: 400 Hz against 600 Hz.
    auto crossings = [](const Audio& x) {
        int c = 0;
        for (size_t i = 1; i < x.samples.size(); ++i) {
            // A sine crosses zero twice a cycle, so the two give 800 and 1200 crossings a second
            // while they sound, a ratio of 1.5. Zero counts as not negative, so a run of zeros
            // adds none.
            c += (x.samples[i - 1] < 0) != (x.samples[i] < 0);
        }
        return c;
    };
    EXPECT_NEAR(static_cast<double>(crossings(b)) / crossings(a), 1.5, 0.1);
}

// --- Songs --------------------------------------------------------------------

namespace {

// Eight chords over sixteen bars go round twice. The chord and root tables in the tests below are
// worked out by hand from the key and progression lines, so a change there needs the same change
// in them. Each part has its own patch, which lets partNotes tell them apart.
const char* const SONG = "patch chords\n"
                         "  layer sine\n"
                         "    env 0.01 0.3 0.5 0.2\n"
                         "patch low\n"
                         "  layer triangle\n"
                         "patch lead\n"
                         "  layer sine\n"
                         "song s\n"
                         "  tempo 120\n"
                         "  key A minor\n"
                         "  seed 9\n"
                         "  offset 1\n"
                         "  progression verse i iv VI VII i VI iv v\n"
                         "  form verse 16\n"
                         "  part pad chords verse octave 4\n"
                         "  part bass low verse octave 2\n"
                         "  part melody lead verse octave 5\n";

// Keeps the order composeSong gives, without sorting. Parts that shared a patch would come back
// mixed.
std::vector<NoteEvent> partNotes(const SongDef& s, const std::string& patch) {
    std::vector<NoteEvent> out;
    for (const NoteEvent& e : composeSong(s)) {
        if (e.patch == patch) {
            out.push_back(e);
        }
    }
    return out;
}

} // namespace

// At 120 beats a minute a beat is 0.5 s and a bar of four is 2 s, so 16 bars and the 1 s offset
// make 33 s.
TEST(Songs, LastTheirFormAfterTheOffset) {
    const RecipeFile r = parse(SONG);
    ASSERT_EQ(r.songs.size(), 1u);
    EXPECT_DOUBLE_EQ(songLength(r.songs[0]), 1.0 + 16 * 2.0);
    const Audio a = renderSong(r.songs[0], r.patches);
    EXPECT_EQ(a.frames(), static_cast<size_t>(33 * SAMPLE_RATE));
    EXPECT_EQ(a.channels, 2);
}

TEST(Songs, MelodyStaysInTheKeyAndLandsOnChordTones) {
    const RecipeFile r = parse(SONG);
    const SongDef& s = r.songs[0];
    // A natural minor: A B C D E F G.
    const std::set<int> scale = {9, 11, 0, 2, 4, 5, 7};
    // One set per bar as pitch classes, the MIDI number modulo 12 with C as 0. The first is i, A C
    // E, or 9, 0, 4; the last is v, E G B, or 4, 7, 11. Bar 9 takes entry 1 again.
    const std::vector<std::set<int>> chords = {{9, 0, 4}, {2, 5, 9}, {5, 9, 0}, {7, 11, 2},
                                               {9, 0, 4}, {5, 9, 0}, {2, 5, 9}, {4, 7, 11}};
    const double bar = barSeconds(s);
    int melodyNotes = 0;
    for (const NoteEvent& e : partNotes(s, "lead")) {
        ++melodyNotes;
        EXPECT_TRUE(scale.count(e.midi % 12)) << "note " << e.midi << " at " << e.time;
        const double inBar = (e.time - s.offset) / bar;
        // A note at 5 s gives (5 - 1) / 2 = 2, the downbeat of bar 2. The added 0.01 keeps a time
        // just short of that from falling into bar 1; it then has a beat of about -0.04, still
        // within the limit of 0.05.
        const int barIndex = static_cast<int>(std::floor(inBar + 0.01));
        const double beat = (inBar - barIndex) * s.meter;
        if (std::fabs(beat) < 0.05) {
            EXPECT_TRUE(chords[static_cast<size_t>(barIndex) % 8].count(e.midi % 12))
                << "downbeat " << e.midi << " in bar " << barIndex;
        }
    }
    // Without this count an empty melody would pass, as the loop would check nothing. It asks for
    // more than one note a bar on average.
    EXPECT_GT(melodyNotes, 16);
}

TEST(Songs, PadsHoldTheChordAndTheBassPlaysItsRoot) {
    const RecipeFile r = parse(SONG);
    const SongDef& s = r.songs[0];
    const std::vector<NoteEvent> pad = partNotes(s, "chords");
    const std::vector<NoteEvent> bass = partNotes(s, "low");
    // The first chord swells in from the very start; every bar has its
    // three chord notes.
    ASSERT_GE(pad.size(), 3u * 16);
    // The pad begins at 0, before the offset, so its first chord also covers the lead-in. Taking
    // the first three events relies on composeSong giving that chord first, and on the size check
    // above.
    for (const NoteEvent& e : std::vector<NoteEvent>(pad.begin(), pad.begin() + 3)) {
        EXPECT_NEAR(e.time, 0.0, 0.01);
        EXPECT_TRUE(e.midi % 12 == 9 || e.midi % 12 == 0 || e.midi % 12 == 4) << e.midi;
    }
    // Voice leading: from A minor to D minor the pad moves by small steps.
    std::vector<int> first, second;
    // The second chord begins with bar 1, at 1 + 2 = 3 s.
    for (const NoteEvent& e : pad) {
        if (e.time < 0.5) {
            first.push_back(e.midi);
        } else if (std::fabs(e.time - 3.0) < 0.05) {
            second.push_back(e.midi);
        }
    }
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    // Sorting pairs the voices from low to high. A C E to A D F moves 0 + 2 + 1 = 3 semitones,
    // while shifting the whole chord up to D F A would move 15, far over the limit.
    int moved = 0;
    for (size_t i = 0; i < 3; ++i) {
        moved += std::abs(second[i] - first[i]);
    }
    EXPECT_LE(moved, 5);
    // Each bar's bass begins on the chord's root: A, D, F, G, ...
    const int roots[8] = {9, 2, 5, 7, 9, 5, 2, 4};
    for (const NoteEvent& e : bass) {
        const double inBar = (e.time - s.offset) / barSeconds(s);
        const int barIndex = static_cast<int>(std::floor(inBar + 0.01));
        // Only notes within 0.01 bar, or 20 ms, of a bar's start must be the root; notes later in
        // the bar are free.
        if (std::fabs(inBar - barIndex) < 0.01) {
            EXPECT_EQ(e.midi % 12, roots[barIndex % 8]) << "bar " << barIndex;
        }
    }
}

// Both calls get the same SongDef, so this also fails if composeSong carries random state over
// from one call to the next.
TEST(Songs, TheSameSeedGivesTheSameMusic) {
    const RecipeFile r = parse(SONG);
    const auto a = composeSong(r.songs[0]);
    const auto b = composeSong(r.songs[0]);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].midi, b[i].midi);
        EXPECT_DOUBLE_EQ(a[i].time, b[i].time);
    }
}

TEST(Songs, ALoopingSongRingsOnIntoItsStart) {
    const Audio a = renderFirst("patch long\n"
                                "  layer sine\n"
                                "    env 0.01 0 1 1.5\n"
                                "song loop\n"
                                "  tempo 120\n"
                                "  length 4\n"
                                "  loop\n"
                                "  fade 0 0\n"
                                "  line long start 6 : A4:2\n"); // the last bar; its release runs past the end
    ASSERT_EQ(a.frames(), static_cast<size_t>(4 * SAMPLE_RATE));
    // The song has no other note, so sound at the very start can only be the release carried round
    // from the end. The zero fades keep the start from being turned down.
    EXPECT_GT(rms(a, 0, SAMPLE_RATE / 10), 0.01);
}

// --- Encoding -----------------------------------------------------------------

TEST(Encoding, DecodesToExactlyTheRenderedLength) {
    for (int channels : {1, 2}) {
        Audio a;
        a.channels = channels;
        // Vorbis works in blocks whose sizes are powers of two, and 12345 frames do not fill a
        // whole number of them. The exact length comes back only if the padding at the end is
        // trimmed.
        const size_t frames = 12345;
        for (size_t i = 0; i < frames * static_cast<size_t>(channels); ++i) {
            a.samples.push_back(static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(i))));
        }
        const std::string ogg = encodeOgg(a, 0.4, "t");
        ASSERT_FALSE(ogg.empty());
        const std::optional<Audio> back = decodeOgg(ogg);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->channels, channels);
        EXPECT_EQ(back->frames(), frames);
        // The codec is lossy, so the level is only compared loosely while the frame count above
        // must match exactly.
        EXPECT_NEAR(peakOf(*back), 0.3, 0.05);
    }
    EXPECT_FALSE(decodeOgg("not an ogg stream").has_value());
}

TEST(Encoding, ASoundThatWouldClipAfterEncodingIsLowered) {
    // A harsh square at the limiter's ceiling overshoots in the codec.
    const RecipeFile r = parse("sound harsh\n  length 0.5\n  peak -0.5\n  quality 0\n  layer square\n    freq 1500\n"
                               "    env 0 0 1 0.01\n");
    std::vector<CompiledSound> out;
    Diagnostic error;
    ASSERT_TRUE(compileRecipe(r, out, error)) << error.text();
    ASSERT_EQ(out.size(), 1u);
    // The peak is measured on the decoded file because the overshoot arises in the codec and does
    // not show in the rendered samples. The bound is a little tighter than the 0.98 the asset
    // tests allow.
    const std::optional<Audio> decoded = decodeOgg(out[0].ogg);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_LT(peakOf(*decoded), 0.97);
    // Lowering the level must leave the length alone: 0.5 s stays 500 ms.
    EXPECT_EQ(out[0].durationMs, 500);
}
