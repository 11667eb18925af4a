/*
 * Turns the text of a recipe into checked sound, song and patch definitions, or into one
 * diagnostic for the first error found. The text is split into statements, the statements are
 * grouped into blocks under their header lines, and each block is read by the parser for its kind,
 * which takes words through a StatementReader. A sound block is read once for each name in its
 * header, with the reader picking that variant's values. Checks that depend on several statements
 * wait until the block is complete, and checks of songs against patches wait until all blocks are
 * read. Errors travel as exceptions and are caught in parseRecipe. The evaluation of ramps and the
 * conversion of notes to hertz also live here.
 */
#include "tools/assetc/sound/Recipe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

namespace assetc::sound {

// Gives the value at time t in seconds. For a glide from 200 to 800 at its halfway point, the
// exponential form gives 200 * 4^0.5 = 400 and the linear one gives 500.
double Ramp::at(double t, double length) const {
    if (!gliding) {
        return from;
    }
    // A negative time means that the glide has no length of its own and stretches over the whole
    // length passed in.
    const double span = time < 0.0 ? length : time;
    // A glide of no duration jumps straight to its target, which also keeps the division below
    // away from zero.
    if (span <= 0.0) {
        return to;
    }
    // Clamping holds the start value before time 0 and the target value once the glide is over.
    const double u = std::clamp(t / span, 0.0, 1.0);
    // The ratio form needs both ends above zero. Any other pair falls through to the linear glide,
    // even when the ramp is marked exponential.
    if (exponential && from > 0.0 && to > 0.0) {
        return from * std::pow(to / from, u);
    }
    return from + (to - from) * u;
}

// Sounds come first and then songs, each in the order they were parsed. Patches are left out,
// since they are only instruments for songs.
std::vector<std::string> RecipeFile::names() const {
    std::vector<std::string> out;
    for (const SoundDef& s : sounds) {
        out.push_back(s.name);
    }
    for (const SongDef& s : songs) {
        out.push_back(s.name);
    }
    return out;
}

// Applied to the names of sounds and songs, but not to patch names. The character ranges are
// spelled out so that the result does not depend on the locale.
bool isValidSoundName(const std::string& name) {
    if (name.empty() || name.size() > MAX_SOUND_NAME) {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// Equal temperament with A4, note 69, at 440 Hz. Twelve semitones double the frequency, so 81
// gives 880 and 57 gives 220.
double midiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

namespace {

// Thrown inside the parser only; parseRecipe turns it into a Diagnostic.
struct ParseError {
    // Counted from 1, as tokenize does. The value 0 marks an error that concerns the recipe as a
    // whole.
    int line;
    std::string message;
};

// One line of the recipe. tokenize hands out only statements with at least one word, and code that
// reads words[0] without a check relies on that.
struct Statement {
    int line = 0;
    std::vector<std::string> words;
};

// Splits each line at white space, which also swallows the carriage return of a CRLF line ending.
// Blank and comment lines yield no statement but still count, so the line numbers match the text.
std::vector<Statement> tokenize(const std::string& text) {
    std::vector<Statement> out;
    std::istringstream in(text);
    std::string lineText;
    int lineNo = 0;
    while (std::getline(in, lineText)) {
        ++lineNo;
        std::istringstream words(lineText);
        Statement st;
        st.line = lineNo;
        std::string w;
        while (words >> w) {
            // Only a word that begins with the sign starts a comment, so a note such as F#3 passes
            // through whole.
            if (w[0] == '#') {
                break; // a comment runs to the end of the line
            }
            st.words.push_back(w);
        }
        if (!st.words.empty()) {
            out.push_back(std::move(st));
        }
    }
    return out;
}

// Reads the words of one statement, picking per-variant values.
class StatementReader {
public:
    // Keeps a reference to the statement, which must therefore outlive the reader. The variant
    // counts from 0 and must stay below the number of variants, because pick uses it as an index.
    StatementReader(const Statement& st, int variant, int variants) : _st(st), _variant(variant), _variants(variants) {}

    int line() const { return _st.line; }
    const std::string& keyword() const { return _st.words[0]; }
    bool more() const { return _pos < _st.words.size(); }
    // Call this only after more() has returned true, as there is no bounds check here.
    const std::string& peek() const { return _st.words[_pos]; }

    [[noreturn]] void fail(const std::string& message) const { throw ParseError{_st.line, message}; }

    // Returns the word as written, without splitting it at '|'. A caller that wants values per
    // variant passes the result through pick.
    std::string word(const char* what) {
        if (!more()) {
            fail("'" + keyword() + "' expects " + what);
        }
        return _st.words[_pos++];
    }

    bool accept(const std::string& w) {
        if (more() && peek() == w) {
            ++_pos;
            return true;
        }
        return false;
    }

    // This variant's part of "a|b|c" (one value per variant), or the token.
    std::string pick(const std::string& token) const {
        std::vector<std::string> choices;
        size_t start = 0;
        for (;;) {
            const size_t bar = token.find('|', start);
            // At the last part bar is npos, and the resulting huge count makes substr run to the
            // end of the token. Empty parts are kept, so "1||3" counts as three values.
            choices.push_back(token.substr(start, bar - start));
            if (bar == std::string::npos) {
                break;
            }
            start = bar + 1;
        }
        // A single value serves all variants; otherwise the count must match exactly. With three
        // variants, "200|300|400" gives variant 1 the value 300, while "200|300" is an error.
        if (choices.size() != 1 && static_cast<int>(choices.size()) != _variants) {
            fail("'" + token + "' has " + std::to_string(choices.size()) + " values for " + std::to_string(_variants) +
                 " variant" + (_variants == 1 ? "" : "s"));
        }
        return choices.size() == 1 ? choices[0] : choices[static_cast<size_t>(_variant)];
    }

    // A number, picked per variant; a trailing "ms" means milliseconds.
    double number(const char* what, double lo, double hi) {
        if (!more()) {
            fail("'" + keyword() + "' expects " + what);
        }
        const std::string token = _st.words[_pos++];
        std::string text = pick(token);
        double scale = 1.0;
        // The suffix is looked for after the variant has been picked, so "80ms|0.1" may mix units.
        // A bare "ms" is too short to match and then fails as a number.
        if (text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0) {
            text.resize(text.size() - 2);
            scale = 0.001;
        }
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // The whole text must be consumed, so "12x" is refused. The test for empty text is needed
        // because strtod then stops at the start, which is also the end. Infinity and NaN are
        // refused too.
        if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v)) {
            fail("'" + keyword() + "' expects " + what + ", got '" + token + "'");
        }
        const double value = v * scale;
        // The limits apply to the scaled value, so "250ms" is compared as 0.25. Both limits are
        // themselves allowed.
        if (value < lo || value > hi) {
            std::ostringstream msg;
            msg << "'" << keyword() << "': " << what << " must be between " << lo << " and " << hi << ", got " << token;
            fail(msg.str());
        }
        return value;
    }

    int integer(const char* what, int lo, int hi) {
        // number() moves past the token, so its position is kept for the error message.
        const size_t before = _pos;
        const double v = number(what, lo, hi);
        if (v != std::floor(v)) {
            fail("'" + keyword() + "' expects " + what + " as a whole number, got '" + _st.words[before] + "'");
        }
        return static_cast<int>(v);
    }

    // Refuses leftover words. Call it after the last optional word has been tried, or valid
    // options would be reported as unexpected.
    void end() const {
        if (more()) {
            fail("unexpected '" + peek() + "' after '" + keyword() + "'");
        }
    }

private:
    const Statement& _st;
    int _variant;
    int _variants;
    // Starts at 1 because word 0 is the keyword.
    size_t _pos = 1;
};

constexpr double MAX_FREQ = 20000.0;
// Ten minutes, in seconds. It bounds start times, envelopes, glides and fades as well as whole
// lengths.
constexpr double MAX_TIME = 600.0;

// "C4", "F#3", "Bb5" -> MIDI number; nothing when it is no note name.
std::optional<int> parseNoteName(const std::string& s) {
    if (s.size() < 2) {
        return std::nullopt;
    }
    static const int base[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    const char letter = s[0];
    if (letter < 'A' || letter > 'G') {
        return std::nullopt;
    }
    // Letters are upper case only, so a 'b' in second place can only be a flat. The accidental may
    // push this below 0 or above 11, and no wrap is wanted: Cb4 becomes 59, the same key as B3.
    int pc = base[letter - 'A'];
    size_t i = 1;
    if (s[i] == '#') {
        ++pc;
        ++i;
    } else if (s[i] == 'b') {
        --pc;
        ++i;
    }
    if (i >= s.size()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long octave = std::strtol(s.c_str() + i, &end, 10);
    if (end != s.c_str() + s.size() || octave < -1 || octave > 9) {
        return std::nullopt;
    }
    // Octave -1 starts at number 0, which explains the added one. C4 gives 12 * 5 + 0 = 60 and F#3
    // gives 12 * 4 + 6 = 54.
    return static_cast<int>(12 * (octave + 1) + pc);
}

std::optional<int> parsePitchClass(const std::string& s) {
    if (s.empty() || s.size() > 2) {
        return std::nullopt;
    }
    static const int base[] = {9, 11, 0, 2, 4, 5, 7};
    if (s[0] < 'A' || s[0] > 'G') {
        return std::nullopt;
    }
    int pc = base[s[0] - 'A'];
    if (s.size() == 2) {
        if (s[1] == '#') {
            ++pc;
        } else if (s[1] == 'b') {
            --pc;
        } else {
            return std::nullopt;
        }
    }
    // There is no octave to carry into, so the result wraps into 0..11: Cb goes from -1 to 11 and
    // B# from 12 to 0.
    return (pc + 12) % 12;
}

// Reads an optional accidental, a roman numeral and a suffix. "bVII" gives accidental -1, degree 7
// and a major triad; "IV7" gives degree 4 and the intervals 0, 4, 7, 10. Intervals are semitones
// above the chord's root.
std::optional<ChordDef> parseChord(const std::string& s) {
    ChordDef chord;
    size_t i = 0;
    if (i < s.size() && (s[i] == 'b' || s[i] == '#')) {
        chord.accidental = s[i] == 'b' ? -1 : 1;
        ++i;
    }
    // The first match wins, so a numeral must stand before any shorter one that it begins with:
    // "vii" before "vi" before "v", and "iii" before "ii" before "i". The degrees below follow the
    // same order.
    static const char* numerals[] = {"vii", "iii", "vi", "iv", "ii", "v", "i"};
    static const int degrees[] = {7, 3, 6, 4, 2, 5, 1};
    bool upper = false;
    size_t len = 0;
    for (int k = 0; k < 7 && len == 0; ++k) {
        const std::string n = numerals[k];
        if (s.size() - i < n.size()) {
            continue;
        }
        std::string part = s.substr(i, n.size());
        std::string lower = part;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        // The case carries the chord quality, so a numeral must be wholly upper or wholly lower
        // case. "Iv" matches only its "I", and the "v" left over then fails as a suffix.
        const bool allUpper = std::all_of(part.begin(), part.end(), ::isupper);
        const bool allLower = std::all_of(part.begin(), part.end(), ::islower);
        if (lower == n && (allUpper || allLower)) {
            len = n.size();
            upper = allUpper;
            chord.degree = degrees[k];
        }
    }
    if (len == 0) {
        return std::nullopt;
    }
    const std::string suffix = s.substr(i + len);
    // Upper case starts from a major triad and lower case from a minor one. The suffixes below
    // extend this triad or replace its third, which sits at index 1; "dim" replaces the whole
    // triad, so the case no longer matters there.
    chord.intervals = upper ? std::vector<int>{0, 4, 7} : std::vector<int>{0, 3, 7};
    if (suffix.empty()) {
    } else if (suffix == "7") {
        chord.intervals.push_back(10);
    } else if (suffix == "maj7") {
        chord.intervals.push_back(11);
    } else if (suffix == "6") {
        chord.intervals.push_back(9);
    } else if (suffix == "add9") {
        // The ninth is the second an octave higher, 12 + 2.
        chord.intervals.push_back(14);
    } else if (suffix == "sus2") {
        chord.intervals[1] = 2;
    } else if (suffix == "sus4") {
        chord.intervals[1] = 5;
    } else if (suffix == "dim") {
        chord.intervals = {0, 3, 6};
    } else {
        return std::nullopt;
    }
    return chord;
}

std::optional<Wave> parseWave(const std::string& w) {
    static const std::map<std::string, Wave> waves = {
        {"sine", Wave::Sine},     {"triangle", Wave::Triangle}, {"saw", Wave::Saw},
        {"square", Wave::Square}, {"noise", Wave::Noise},       {"pink", Wave::Pink},
        {"brown", Wave::Brown},   {"pluck", Wave::Pluck},       {"crackle", Wave::Crackle}};
    auto it = waves.find(w);
    if (it == waves.end()) {
        return std::nullopt;
    }
    return it->second;
}

// "VALUE [-> VALUE [TIME] [lin|exp]]"; values may be note names for notes.
Ramp readRamp(StatementReader& r, const char* what, double lo, double hi, bool notes) {
    // Reads one end of the ramp. Note names are turned into hertz at once, so a glide between
    // notes runs over frequencies, and lo and hi play no part for them.
    auto value = [&]() {
        if (notes) {
            const std::string w = r.pick(r.word(what));
            const auto midi = parseNoteName(w);
            if (!midi) {
                r.fail("'" + r.keyword() + "' expects a note name such as A4 or F#3, got '" + w + "'");
            }
            return midiToHz(*midi);
        }
        return r.number(what, lo, hi);
    };
    Ramp ramp = Ramp::constant(value());
    if (r.accept("->")) {
        ramp.to = value();
        ramp.gliding = true;
        // A word after the target is taken as a time unless it is one of these three. "q" is left
        // for the filter statement that called, as in "lowpass 800 -> 200 q 2"; without this test
        // it would be read as a bad number.
        if (r.more() && r.peek() != "lin" && r.peek() != "exp" && r.peek() != "q") {
            ramp.time = r.number("a glide time in seconds", 0.0, MAX_TIME);
        }
        if (r.accept("lin")) {
            ramp.exponential = false;
        } else {
            // The word is only taken off the statement so that end() does not refuse it. The flag
            // stays as Ramp::constant set it.
            r.accept("exp");
        }
    }
    return ramp;
}

// Applies one layer statement; false when the keyword is no layer keyword.
bool applyLayerKeyword(StatementReader& r, LayerDef& layer, bool inPatch) {
    // Each branch writes straight into the layer, so a repeated keyword replaces the earlier
    // values. Filters are the exception, since they add up in the order written.
    const std::string& k = r.keyword();
    if (k == "at") {
        layer.at = r.number("a start time in seconds", 0.0, MAX_TIME);
    } else if (k == "dur") {
        layer.dur = r.number("a duration in seconds", 0.0005, MAX_TIME);
    } else if (k == "freq") {
        layer.freq = readRamp(r, "a frequency in hertz", 0.01, MAX_FREQ, false);
        // "freq", "note" and "ratio" share one ramp, and this flag tells whether it holds hertz or
        // a multiple. Each of them must set both, so that the last one written wins.
        layer.ratio = false;
    } else if (k == "note") {
        layer.freq = readRamp(r, "a note name", 0.0, 0.0, true);
        layer.ratio = false;
    } else if (k == "ratio") {
        if (!inPatch) {
            r.fail("'ratio' is for patch layers; use 'freq' or 'note' in a sound");
        }
        layer.freq = readRamp(r, "a multiple of the note's frequency", 0.01, 64.0, false);
        layer.ratio = true;
    } else if (k == "env") {
        layer.attack = r.number("an attack time", 0.0, MAX_TIME);
        layer.decay = r.number("a decay time", 0.0, MAX_TIME);
        layer.sustain = r.number("a sustain level", 0.0, 1.0);
        layer.release = r.number("a release time", 0.0, MAX_TIME);
        if (r.accept("curve")) {
            layer.curve = r.number("a curve exponent", 0.2, 8.0);
        }
    } else if (k == "gain") {
        layer.gainDb = r.number("a gain in dB", -120.0, 24.0);
    } else if (k == "pan") {
        layer.pan = r.number("a pan position", -1.0, 1.0);
    } else if (k == "lowpass" || k == "highpass" || k == "bandpass") {
        FilterDef f;
        f.type = k == "lowpass" ? FilterType::Lowpass : k == "highpass" ? FilterType::Highpass : FilterType::Bandpass;
        // The default when no "q" follows. For the lowpass and highpass, 0.707 is about 1 /
        // sqrt(2), the value that gives a second-order filter a flat passband without a resonant
        // peak.
        f.q = f.type == FilterType::Bandpass ? 1.0 : 0.707;
        f.cutoff = readRamp(r, "a cutoff frequency in hertz", 10.0, MAX_FREQ, false);
        if (r.accept("q")) {
            f.q = r.number("a filter Q", 0.1, 40.0);
        }
        // Tested before the push, so four filters pass and the fifth fails.
        if (layer.filters.size() >= 4) {
            r.fail("a layer takes at most 4 filters");
        }
        layer.filters.push_back(f);
    } else if (k == "vibrato") {
        layer.vibratoRate = r.number("a vibrato rate in hertz", 0.0, 50.0);
        layer.vibratoDepth = r.number("a vibrato depth in semitones", 0.0, 12.0);
    } else if (k == "tremolo") {
        layer.tremoloRate = r.number("a tremolo rate in hertz", 0.0, 200.0);
        layer.tremoloDepth = r.number("a tremolo depth", 0.0, 1.0);
    } else if (k == "fm") {
        layer.fmRatio = r.number("a modulator ratio", 0.01, 32.0);
        layer.fmIndex = r.number("a modulation index", 0.0, 50.0);
        if (r.more()) {
            layer.fmDecay = r.number("an index decay time", 0.0, MAX_TIME);
        }
    } else if (k == "width") {
        layer.width = r.number("a pulse width", 0.05, 0.95);
    } else if (k == "brightness") {
        layer.brightness = r.number("a brightness", 0.0, 1.0);
    } else if (k == "density") {
        layer.density = r.number("clicks per second", 0.1, 20000.0);
    } else if (k == "detune") {
        layer.detune = r.number("a detune in cents", -100.0, 100.0);
    } else if (k == "harmonics") {
        // A second "harmonics" statement starts afresh instead of adding to the first. The count
        // is checked once all the words have been read.
        layer.harmonics.clear();
        while (r.more()) {
            layer.harmonics.push_back(r.number("partial amplitudes", 0.0, 10.0));
        }
        if (layer.harmonics.empty() || layer.harmonics.size() > 32) {
            r.fail("'harmonics' expects 1 to 32 partial amplitudes");
        }
    } else if (k == "drift") {
        layer.driftRate = r.number("a drift rate in hertz", 0.01, 50.0);
        layer.driftDepth = r.number("a drift depth", 0.0, 1.0);
    } else if (k == "wobble") {
        layer.wobbleRate = r.number("a wobble rate in hertz", 0.01, 50.0);
        layer.wobbleOctaves = r.number("a wobble depth in octaves", 0.0, 6.0);
    } else if (k == "repeat") {
        layer.repeatCount = r.integer("a repeat count", 1, 1000);
        layer.repeatInterval = r.number("an interval in seconds", 0.0, MAX_TIME);
    } else if (k == "scatter") {
        layer.scatterCount = r.integer("a number of copies", 1, 2000);
    } else if (k == "spread") {
        layer.spreadPitch = r.number("a pitch spread in semitones", 0.0, 24.0);
        layer.spreadGainDb = r.number("a gain spread in dB", 0.0, 40.0);
        layer.spreadTime = r.number("a time spread in seconds", 0.0, MAX_TIME);
        if (r.more()) {
            layer.spreadPan = r.number("a pan spread", 0.0, 2.0);
        }
    } else {
        return false;
    }
    r.end();
    return true;
}

// Must list the same keywords that applyLayerKeyword handles. layerStatement asks here first and
// ignores the other function's result, so a keyword missing here never reaches its branch, and one
// listed only here would be accepted without effect.
bool isLayerKeyword(const std::string& k) {
    static const std::set<std::string> keys = {"at",        "dur",   "freq",    "note",       "ratio",    "env",
                                               "gain",      "pan",   "lowpass", "highpass",   "bandpass", "vibrato",
                                               "tremolo",   "fm",    "width",   "brightness", "density",  "detune",
                                               "harmonics", "drift", "wobble",  "repeat",     "scatter",  "spread"};
    return keys.count(k) != 0;
}

// Runs once a layer is complete, because "repeat" and "scatter" may come in either order. It
// reports the line where the layer was opened. A repeat count of 1 is a plain layer and needs no
// interval.
void checkLayer(const LayerDef& layer) {
    if (layer.repeatCount > 1 && layer.scatterCount > 0) {
        throw ParseError{layer.line, "a layer can 'repeat' or 'scatter', not both"};
    }
    if (layer.repeatCount > 1 && layer.repeatInterval <= 0.0) {
        throw ParseError{layer.line, "'repeat' needs an interval above 0"};
    }
}

LayerDef startLayer(StatementReader& r) {
    LayerDef layer;
    layer.line = r.line();
    const std::string w = r.word("a wave: sine, triangle, saw, square, noise, pink, brown, pluck or crackle");
    const auto wave = parseWave(w);
    if (!wave) {
        r.fail("unknown wave '" + w + "' (sine, triangle, saw, square, noise, pink, brown, pluck or crackle)");
    }
    layer.wave = *wave;
    // Crackle starts without the usual attack and release. This happens when the layer is opened,
    // so an "env" statement that follows still overrides it.
    if (layer.wave == Wave::Crackle) {
        layer.attack = 0.0;
        layer.release = 0.0;
    }
    r.end();
    return layer;
}

// Layers are shared by sounds and patches: "layer" opens one, layer keywords
// fill the open one. Returns true when the statement was a layer statement.
bool layerStatement(StatementReader& r, std::vector<LayerDef>& layers, bool inPatch) {
    const std::string& k = r.keyword();
    if (k == "layer") {
        // A new layer closes the one before it, which can now be checked. The last layer has no
        // successor, so the block parsers check that one themselves after their loop.
        if (!layers.empty()) {
            checkLayer(layers.back());
        }
        layers.push_back(startLayer(r));
        return true;
    }
    if (!isLayerKeyword(k)) {
        return false;
    }
    if (layers.empty()) {
        r.fail("'" + k + "' belongs to a layer: start one with 'layer WAVE' first");
    }
    applyLayerKeyword(r, layers.back(), inPatch);
    return true;
}

using Block = std::vector<Statement>; // the header statement first

// The keywords that shape the rendered file, the same for sounds and songs.
// False when `k` is none of them.
template <class Def>
bool outputStatement(StatementReader& r, const std::string& k, Def& s) {
    // The branches read only their own words and leave r.end() to the caller, so a stray word
    // after "loop" is still refused.
    if (k == "loop") {
        s.loop = true;
    } else if (k == "channels") {
        s.channels = r.integer("1 or 2 channels", 1, 2);
    } else if (k == "peak") {
        s.peakDb = r.number("a peak level in dBFS", -60.0, -0.1);
    } else if (k == "loudness") {
        s.loudnessDb = r.number("an RMS level in dBFS", -60.0, -3.0);
    } else if (k == "seed") {
        // The upper limit 1 << 30 fits an int and is exact as a double, so the seed goes through
        // integer() without loss.
        s.seed = static_cast<uint32_t>(r.integer("a seed", 0, 1 << 30));
    } else if (k == "reverb") {
        s.reverbMix = r.number("a reverb mix", 0.0, 1.0);
        if (r.more()) {
            s.reverbSize = r.number("a room size", 0.0, 1.0);
        }
    } else if (k == "fade") {
        s.fadeIn = r.number("a fade-in time", 0.0, MAX_TIME);
        s.fadeOut = r.number("a fade-out time", 0.0, MAX_TIME);
    } else if (k == "quality") {
        s.quality = r.number("an encoder quality", -0.1, 1.0);
    } else {
        return false;
    }
    return true;
}

// Called once per name in the header with the same block. Only the variant given to the reader
// differs, so values without '|' come out the same in all of them.
SoundDef parseSound(const Block& block, const std::string& name, int variant, int variants) {
    SoundDef s;
    s.line = block[0].line;
    s.name = name;
    s.variant = variant;
    // Statements may come in any order, so whether a length was given is known only after the
    // loop.
    bool haveLength = false;
    for (size_t i = 1; i < block.size(); ++i) {
        StatementReader r(block[i], variant, variants);
        if (layerStatement(r, s.layers, false)) {
            continue;
        }
        const std::string& k = r.keyword();
        if (k == "length") {
            s.length = r.number("a length in seconds", 0.01, MAX_TIME);
            haveLength = true;
        } else if (!outputStatement(r, k, s)) {
            r.fail("unknown keyword '" + k + "' in sound '" + name + "'");
        }
        r.end();
    }
    if (!s.layers.empty()) {
        // Checks the last layer, which no further "layer" statement has closed.
        checkLayer(s.layers.back());
    }
    if (!haveLength) {
        throw ParseError{s.line, "sound '" + name + "' has no 'length'"};
    }
    if (s.layers.empty()) {
        throw ParseError{s.line, "sound '" + name + "' has no layers"};
    }
    if (s.peakDb && s.loudnessDb) {
        throw ParseError{s.line, "sound '" + name + "' sets both 'peak' and 'loudness'; keep one"};
    }
    if (s.loop && s.length < 0.5) {
        throw ParseError{s.line, "a looping sound must last at least 0.5 s"};
    }
    // Has to wait for the final length, which may be written below the layers. Start times can
    // differ per variant, so this is tested for each variant on its own.
    for (const LayerDef& l : s.layers) {
        if (l.at >= s.length) {
            throw ParseError{l.line, "the layer starts at or after the end of the sound"};
        }
    }
    return s;
}

PatchDef parsePatch(const Block& block, const std::string& name) {
    PatchDef p;
    p.line = block[0].line;
    p.name = name;
    for (size_t i = 1; i < block.size(); ++i) {
        // Patches have a single variant, so a value such as "1|2" is refused by pick.
        StatementReader r(block[i], 0, 1);
        // Before the first layer "gain" belongs to the patch, and after it to the open layer. This
        // test must precede layerStatement, which would otherwise claim the word and complain that
        // no layer is open.
        if (r.keyword() == "gain" && p.layers.empty()) {
            p.gainDb = r.number("a gain in dB", -60.0, 24.0);
            r.end();
            continue;
        }
        if (layerStatement(r, p.layers, true)) {
            continue;
        }
        r.fail("unknown keyword '" + r.keyword() + "' in patch '" + name + "'");
    }
    if (!p.layers.empty()) {
        checkLayer(p.layers.back());
    }
    if (p.layers.empty()) {
        throw ParseError{p.line, "patch '" + name + "' has no layers"};
    }
    return p;
}

const std::set<std::string>& roles() {
    static const std::set<std::string> r = {"pad", "bass", "melody", "arp", "chime", "kick", "snare", "hat"};
    return r;
}

// Keeps empty parts: "day,night" gives two entries and "day,,night" gives three. The result has at
// least one entry.
std::vector<std::string> splitComma(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t c = s.find(',', start);
        out.push_back(s.substr(start, c - start));
        if (c == std::string::npos) {
            return out;
        }
        start = c + 1;
    }
}

// For example, "C5+E5:1.5:0.8" becomes the notes 72 and 76, 1.5 beats long, at velocity 0.8. It
// throws on its own with the line it is given, since it has no reader.
NoteDef parseNoteToken(const std::string& token, int line) {
    // PITCH[+PITCH...]:BEATS[:VELOCITY], PITCH a note name or "r" for a rest
    NoteDef note;
    const size_t colon = token.find(':');
    if (colon == std::string::npos) {
        throw ParseError{line, "note '" + token + "' needs a length in beats, e.g. C5:1"};
    }
    const std::string pitches = token.substr(0, colon);
    std::string rest = token.substr(colon + 1);
    std::string velocity;
    const size_t colon2 = rest.find(':');
    if (colon2 != std::string::npos) {
        velocity = rest.substr(colon2 + 1);
        rest = rest.substr(0, colon2);
    }
    // A rest keeps the list of notes empty but still needs a length, as in "r:2".
    if (pitches != "r") {
        size_t start = 0;
        for (;;) {
            const size_t plus = pitches.find('+', start);
            const std::string p = pitches.substr(start, plus - start);
            const auto midi = parseNoteName(p);
            if (!midi) {
                throw ParseError{line, "'" + p + "' in '" + token + "' is no note name (e.g. C5, F#4)"};
            }
            note.midi.push_back(*midi);
            if (plus == std::string::npos) {
                break;
            }
            start = plus + 1;
        }
    }
    char* end = nullptr;
    note.beats = std::strtod(rest.c_str(), &end);
    // Written as a negated comparison so that NaN fails as well. A length of exactly 64 is
    // allowed.
    if (rest.empty() || end != rest.c_str() + rest.size() || !(note.beats > 0.0) || note.beats > 64.0) {
        throw ParseError{line, "note '" + token + "' needs a length in beats between 0 and 64"};
    }
    // Without a third field the velocity keeps the default from NoteDef.
    if (!velocity.empty()) {
        note.velocity = std::strtod(velocity.c_str(), &end);
        if (end != velocity.c_str() + velocity.size() || note.velocity < 0.0 || note.velocity > 1.0) {
            throw ParseError{line, "note '" + token + "' has a velocity outside 0..1"};
        }
    }
    return note;
}

SongDef parseSong(const Block& block, const std::string& name) {
    SongDef s;
    s.line = block[0].line;
    s.name = name;
    for (size_t i = 1; i < block.size(); ++i) {
        // Songs have one name and thus one variant, so values cannot be split with '|'.
        StatementReader r(block[i], 0, 1);
        const std::string& k = r.keyword();
        if (k == "length") {
            s.length = r.number("a length in seconds", 0.5, MAX_TIME);
        } else if (k == "tempo") {
            s.tempo = r.number("a tempo in beats per minute", 30.0, 240.0);
        } else if (k == "meter") {
            s.meter = r.integer("beats per bar", 2, 7);
        } else if (k == "key") {
            const std::string tonic = r.word("a key such as D major");
            const auto pc = parsePitchClass(tonic);
            if (!pc) {
                r.fail("'" + tonic + "' is no key note (C, C#, Db, ... B)");
            }
            s.tonic = *pc;
            const std::string mode = r.word("a mode: major, minor, dorian, mixolydian or lydian");
            static const std::map<std::string, Mode> modes = {{"major", Mode::Major},
                                                              {"minor", Mode::Minor},
                                                              {"dorian", Mode::Dorian},
                                                              {"mixolydian", Mode::Mixolydian},
                                                              {"lydian", Mode::Lydian}};
            auto it = modes.find(mode);
            if (it == modes.end()) {
                r.fail("unknown mode '" + mode + "' (major, minor, dorian, mixolydian or lydian)");
            }
            s.mode = it->second;
        } else if (k == "offset") {
            s.offset = r.number("an offset in seconds", 0.0, MAX_TIME);
        } else if (k == "swing") {
            s.swing = r.number("a swing amount", 0.0, 0.45);
        } else if (k == "progression") {
            const std::string style = r.word("a style name and chords");
            std::vector<ChordDef> chords;
            while (r.more()) {
                const std::string c = r.word("chords");
                const auto chord = parseChord(c);
                if (!chord) {
                    r.fail("unknown chord '" + c + "' (roman numerals such as I, vi, IV7, bVII, iisus4)");
                }
                chords.push_back(*chord);
            }
            if (chords.empty()) {
                r.fail("'progression' expects a style name and at least one chord");
            }
            // A second progression for the same style replaces the first.
            s.progressions[style] = chords;
        } else if (k == "form") {
            // Sections are appended, so several "form" statements join into one. "form day 8 night
            // 4" makes two sections with 12 bars in total.
            while (r.more()) {
                SectionDef sec;
                sec.style = r.word("style and bar count pairs");
                sec.bars = r.integer("a number of bars", 1, 500);
                s.form.push_back(sec);
            }
            if (s.form.empty()) {
                r.fail("'form' expects style and bar count pairs, e.g. 'form day 8 night 4'");
            }
        } else if (k == "part") {
            PartDef p;
            p.line = r.line();
            p.role = r.word("a role, a patch and styles");
            if (!roles().count(p.role)) {
                r.fail("unknown role '" + p.role + "' (pad, bass, melody, arp, chime, kick, snare, hat)");
            }
            p.patch = r.word("a patch name");
            p.styles = splitComma(r.word("the styles it plays in, e.g. day,night"));
            // Options may come in any order, each with its value; when one is repeated, the last
            // counts.
            while (r.more()) {
                const std::string opt = r.word("options");
                if (opt == "gain") {
                    p.gainDb = r.number("a gain in dB", -60.0, 24.0);
                } else if (opt == "pan") {
                    p.pan = r.number("a pan position", -1.0, 1.0);
                } else if (opt == "octave") {
                    p.octave = r.integer("an octave", 1, 7);
                } else if (opt == "density") {
                    p.density = r.number("a density", 0.0, 2.0);
                } else if (opt == "seed") {
                    p.seed = static_cast<uint32_t>(r.integer("a seed", 0, 1 << 30));
                } else {
                    r.fail("unknown part option '" + opt + "' (gain, pan, octave, density, seed)");
                }
            }
            s.parts.push_back(p);
        } else if (k == "line") {
            LineDef l;
            l.line = r.line();
            l.patch = r.word("a patch name and notes");
            // Options run up to a ':' that stands as a word of its own. The colons inside notes
            // such as C5:1 are part of longer words and do not end the options.
            while (r.more() && r.peek() != ":") {
                const std::string opt = r.word("options");
                if (opt == "gain") {
                    l.gainDb = r.number("a gain in dB", -60.0, 24.0);
                } else if (opt == "pan") {
                    l.pan = r.number("a pan position", -1.0, 1.0);
                } else if (opt == "start") {
                    l.startBeat = r.number("a start beat", 0.0, 10000.0);
                } else {
                    r.fail("unknown line option '" + opt + "' (gain, pan, start); notes follow ':'");
                }
            }
            if (!r.accept(":")) {
                r.fail("'line' expects ':' and then notes, e.g. 'line bell : C5:1 E5:1'");
            }
            while (r.more()) {
                l.notes.push_back(parseNoteToken(r.word("notes"), r.line()));
            }
            if (l.notes.empty()) {
                r.fail("'line' has no notes after ':'");
            }
            s.lines.push_back(l);
        } else if (!outputStatement(r, k, s)) {
            r.fail("unknown keyword '" + k + "' in song '" + name + "'");
        }
        r.end();
    }
    if (s.parts.empty() && s.lines.empty()) {
        throw ParseError{s.line, "song '" + name + "' has no 'part' or 'line'"};
    }
    if (!s.parts.empty() && s.form.empty()) {
        throw ParseError{s.line, "song '" + name + "' has parts but no 'form'"};
    }
    // Done after the loop, so a progression may be written below the form that uses it.
    for (const SectionDef& sec : s.form) {
        if (!s.progressions.count(sec.style)) {
            throw ParseError{s.line, "song '" + name + "': the form uses style '" + sec.style +
                                         "' but there is no 'progression " + sec.style + " ...'"};
        }
    }
    // With a form the length can be worked out from its bars. A song made only of lines has no
    // such measure and must state it.
    if (!s.length && s.form.empty()) {
        throw ParseError{s.line, "song '" + name + "' needs a 'length' (it has no form)"};
    }
    return s;
}

// Runs after all blocks have been parsed, so a patch may be defined below the song that plays it.
void checkSongAgainstPatches(const SongDef& s, const std::map<std::string, PatchDef>& patches) {
    for (const PartDef& p : s.parts) {
        if (!patches.count(p.patch)) {
            throw ParseError{p.line, "patch '" + p.patch + "' is not defined in this file"};
        }
    }
    for (const LineDef& l : s.lines) {
        if (!patches.count(l.patch)) {
            throw ParseError{l.line, "patch '" + l.patch + "' is not defined in this file"};
        }
    }
    // Only a loop with both a stated length and a form can contradict itself here; in the other
    // cases the two are not compared.
    if (s.loop && s.length && !s.form.empty()) {
        int bars = 0;
        for (const SectionDef& sec : s.form) {
            bars += sec.bars;
        }
        // Bars times beats per bar times seconds per beat. With no offset, 12 bars of 4 beats at
        // tempo 120 last 12 * 4 * 60 / 120 = 24 s.
        const double formLength = s.offset + bars * s.meter * 60.0 / s.tempo;
        // Allows a millisecond of difference, so a length written with rounded decimals still
        // passes.
        if (std::fabs(formLength - *s.length) > 0.001) {
            std::ostringstream msg;
            msg << "looping song '" << s.name << "' lasts " << *s.length << " s but its form lasts " << formLength
                << " s; drop 'length' or make them equal";
            throw ParseError{s.line, msg.str()};
        }
    }
}

} // namespace

// The result is all or nothing: the first error ends the parse and no partial file is returned. On
// success the error argument is left untouched.
std::optional<RecipeFile> parseRecipe(const std::string& text, const std::string& fileName, Diagnostic& error) {
    RecipeFile file;
    file.file = fileName;
    try {
        const std::vector<Statement> statements = tokenize(text);
        std::vector<Block> blocks;
        for (const Statement& st : statements) {
            const std::string& k = st.words[0];
            if (k == "sound" || k == "song" || k == "patch") {
                // A header word opens a new block with the header as its first statement. The
                // block runs until the next header, as there is no closing keyword.
                blocks.push_back({st});
            } else if (blocks.empty()) {
                throw ParseError{st.line, "'" + k + "' outside a block: start with 'sound', 'song' or 'patch'"};
            } else {
                blocks.back().push_back(st);
            }
        }
        // Shared by sounds and songs, so a song cannot reuse a sound's name. Patches are tracked
        // in their own map and may share a name with either.
        std::set<std::string> seen;
        auto claim = [&](const std::string& name, int line) {
            if (!isValidSoundName(name)) {
                throw ParseError{line, "'" + name +
                                           "' is no valid sound name (lower-case ASCII letters, digits "
                                           "and '_', at most 63 bytes)"};
            }
            if (!seen.insert(name).second) {
                throw ParseError{line, "sound '" + name + "' is defined twice"};
            }
        };
        for (const Block& b : blocks) {
            const Statement& head = b[0];
            const std::string& k = head.words[0];
            if (head.words.size() < 2) {
                throw ParseError{head.line, "'" + k + "' expects a name"};
            }
            if (k == "sound") {
                // Each word after the keyword names one variant, so "sound step1 step2" defines
                // two sounds from one block. A value split with '|' in that block then needs two
                // parts.
                const int variants = static_cast<int>(head.words.size()) - 1;
                for (int v = 0; v < variants; ++v) {
                    const std::string& name = head.words[static_cast<size_t>(v) + 1];
                    claim(name, head.line);
                    file.sounds.push_back(parseSound(b, name, v, variants));
                }
            } else if (k == "song") {
                if (head.words.size() != 2) {
                    throw ParseError{head.line, "'song' takes one name"};
                }
                claim(head.words[1], head.line);
                file.songs.push_back(parseSong(b, head.words[1]));
            } else {
                if (head.words.size() != 2) {
                    throw ParseError{head.line, "'patch' takes one name"};
                }
                if (file.patches.count(head.words[1])) {
                    throw ParseError{head.line, "patch '" + head.words[1] + "' is defined twice"};
                }
                file.patches[head.words[1]] = parsePatch(b, head.words[1]);
            }
        }
        for (const SongDef& s : file.songs) {
            checkSongAgainstPatches(s, file.patches);
        }
        if (file.sounds.empty() && file.songs.empty()) {
            throw ParseError{0, "the recipe defines no sound or song"};
        }
    } catch (const ParseError& e) {
        // Only the parser's own errors become a diagnostic; other exceptions, such as a failed
        // allocation, pass on to the caller.
        error = Diagnostic{fileName, e.line, e.message};
        return std::nullopt;
    }
    return file;
}

} // namespace assetc::sound
