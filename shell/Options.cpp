/*
 * Reads the command line into an Options value in one pass from left to right, stopping at the
 * first argument it cannot accept. Each option takes its value through small lambdas that know
 * both spellings, `--name value` and `--name=value`, and the helpers above them check numbers,
 * sizes and frame requests. A failure returns nothing and leaves a message in `error`, so partly
 * filled options never reach the caller. Settings that may also come from the environment are
 * settled apart from this, by resolveSetting.
 */
#include "shell/Options.h"

#include <charconv>
#include <cstdlib>

#include "shell/services/LinkOpener.h"

namespace shell {

namespace {

// Succeeds only when the whole text is a number, so "12x" and "" fail. A failed call may still
// have written to `value` ("12x" leaves 12 in an integer), so callers must not use it then.
template <typename T>
bool parseNumber(const std::string& text, T& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    if constexpr (std::is_floating_point_v<T>) {
        char* stop = nullptr;
        // strtod also reads "nan" and "inf", so callers that take fractions have to check the
        // range themselves.
        value = static_cast<T>(std::strtod(text.c_str(), &stop));
        return stop == end;
    } else {
        // from_chars takes no leading space or plus sign, and a number too large for the type is
        // reported as an error instead of wrapping round.
        auto [ptr, ec] = std::from_chars(text.data(), end, value);
        return ec == std::errc() && ptr == end;
    }
}

bool parseSize(const std::string& text, int& width, int& height) {
    // Splits at the first x: "1280x720" gives 1280 and 720. "1280x" fails on the empty height, and
    // "10x20x30" fails because "20x30" is not one number.
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    return parseNumber(text.substr(0, x), width) && parseNumber(text.substr(x + 1), height) && width > 0 &&
           height > 0 && width <= 16384 && height <= 16384;
}

// FRAME:FILE with a frame from 0 on and a file name.
bool parseFrameFile(const std::string& text, FrameFileRequest& request) {
    // Only the first colon splits, so the file name may contain more of them: "120:out:1.png" is
    // frame 120 and file "out:1.png". With nothing after the colon the request is refused.
    const auto colon = text.find(':');
    if (colon == std::string::npos || !parseNumber(text.substr(0, colon), request.frame) || request.frame < 0 ||
        colon + 1 >= text.size()) {
        return false;
    }
    request.file = text.substr(colon + 1);
    return true;
}

} // namespace

// The option wins over the environment, which wins over the fallback. An environment variable that
// is set but empty counts as unset. `fallback` must not be null, since it becomes a string.
std::string resolveSetting(const std::string& option, const char* environmentVariable, const char* fallback) {
    if (!option.empty()) return option;
    if (const char* value = std::getenv(environmentVariable); value && *value) return value;
    return fallback;
}

std::string versionText() { return std::string("velmora ") + VELMORA_VERSION + "\n"; }

std::string usageText() {
    // Neighbouring literals merge into one, but a pointer cannot be added to a pointer, so each
    // default address is wrapped in a std::string to make the + signs join text.
    return "usage: velmora [options]\n"
           "  --headless              no window: offscreen GL\n"
           "  --frames N              stop after N frames\n"
           "  --fixed-dt S            advance every frame by S seconds (0.0001 to 1)\n"
           "  --seed N                seed the random generators\n"
           "  --size WxH              window or surface size (default: a window's last\n"
           "                          size, else 1280x720)\n"
           "  --dpi N                 dots per inch (default: from the display; headless 160)\n"
           "  --lang CODE             language (default: from the environment)\n"
           "  --data-dir DIR          writable directory (default $XDG_DATA_HOME/velmora)\n"
           "  --assets DIR            compiled asset tree (default: assets/ next to the program,\n"
           "                          else the installed share/velmora)\n"
           "  --script FILE           timed touches, keys and button presses (see README)\n"
           "  --screenshot FRAME:FILE write that frame as PNG (repeatable)\n"
           "  --ui-dump FRAME:FILE    write what that frame shows as JSON (repeatable)\n"
           "  --autoplay              a simple automatic player starts runs from the menu and\n"
           "                          dives and flies through them, pays to continue when it\n"
           "                          can and restarts from the results\n"
           "  --autoplay-give-up-after S\n"
           "                          the automatic player plays to lose S seconds into each\n"
           "                          run: no dive on the ground, into animals and crashes\n"
           "  --stats FILE            write run figures as JSON lines (one per game second)\n"
           "  --demo NAME             show a demo instead of the game (engine, ui)\n"
           "  --video-ads CHOICE      simulated video ads: complete (default), skip, unavailable\n"
           "  --sign-in CHOICE        game-services sign-in: accept (default) or refuse\n"
           "  --store-url URL         the store page (default $VELMORA_STORE_URL or\n"
           "                          " +
           std::string(DEFAULT_STORE_URL) +
           ")\n"
           "  --banner-url URL        the banner server (default $VELMORA_BANNER_URL or\n"
           "                          " +
           std::string(DEFAULT_BANNER_URL) +
           ")\n"
           "  --web-url URL           the maker's web site (default $VELMORA_WEB_URL or\n"
           "                          " +
           std::string(DEFAULT_WEB_URL) +
           ")\n"
           "  --version               the program's version\n"
           "  --help                  this text\n";
}

// `error` is written only on failure, so it means something only when the result is empty. When an
// option is given twice the later value wins, except for the screenshot and dump requests, which
// add up.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A copy, because the name is cut off at the equals sign below while args[i] keeps the
        // full text for the last error message.
        std::string arg = args[i];
        std::string value;
        bool hasInlineValue = false;
        // Only the first equals sign splits, so "--data-dir=a=b" has the value "a=b". Arguments
        // without the leading dashes are not split at all.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasInlineValue = true;
        }
        // An inline value is used even when it is empty, as in "--demo=". Otherwise the next
        // argument is taken whatever it looks like and the loop's index moves past it: "--frames
        // --headless" reads "--headless" as the number and fails there.
        auto takeValue = [&](std::string& out) {
            if (hasInlineValue) {
                out = value;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // A folder, file or language: an empty value (an unset variable in a
        // script) would quietly mean the default, the player's own data.
        auto takeNonEmpty = [&](std::string& out) {
            if (!takeValue(out)) return false;
            if (out.empty()) error = "option " + arg + " needs a non-empty value";
            return !out.empty();
        };
        // For plain switches. It goes by whether there was an equals sign, so "--headless=" is
        // refused as well as "--headless=1".
        auto noValue = [&]() {
            if (hasInlineValue) error = "option " + arg + " takes no value";
            return !hasInlineValue;
        };

        std::string v;
        if (arg == "--help" || arg == "-h") {
            // Help does not end the parsing, so a mistake later on the line is still reported
            // instead.
            if (!noValue()) return std::nullopt;
            options.help = true;
        } else if (arg == "--version") {
            if (!noValue()) return std::nullopt;
            options.version = true;
        } else if (arg == "--headless") {
            if (!noValue()) return std::nullopt;
            options.headless = true;
        } else if (arg == "--frames") {
            if (!takeValue(v)) return std::nullopt;
            if (!parseNumber(v, options.frames) || options.frames < 0) {
                error = "--frames needs a whole number of frames, got '" + v + "'";
                return std::nullopt;
            }
        } else if (arg == "--fixed-dt") {
            // The lower bound below is tested as "not at least", because a comparison with NaN is
            // false: `fixedDt < 0.0001` would let "nan" through, while the negated form refuses
            // it.
            if (!takeValue(v)) return std::nullopt;
            // A step below a ten-thousandth of a second is lost in the
            // frame's single-precision time, and the game would stand still.
            if (!parseNumber(v, options.fixedDt) || !(options.fixedDt >= 0.0001) || options.fixedDt > 1) {
                error = "--fixed-dt needs seconds from 0.0001 to 1, got '" + v + "'";
                return std::nullopt;
            }
        } else if (arg == "--seed") {
            if (!takeValue(v)) return std::nullopt;
            // Parsed into a local first, so options.seed is assigned only from a valid number.
            // Negative seeds are accepted.
            long long seed = 0;
            if (!parseNumber(v, seed)) {
                error = "--seed needs a whole number, got '" + v + "'";
                return std::nullopt;
            }
            options.seed = seed;
        } else if (arg == "--size") {
            if (!takeValue(v)) return std::nullopt;
            if (!parseSize(v, options.width, options.height)) {
                error = "--size needs WIDTHxHEIGHT, got '" + v + "'";
                return std::nullopt;
            }
            // Set only once the size has passed, so that a size asked for can be told from the
            // default even when the two are equal.
            options.sizeGiven = true;
        } else if (arg == "--dpi") {
            if (!takeValue(v)) return std::nullopt;
            if (!parseNumber(v, options.dpi) || options.dpi <= 0 || options.dpi > 2000) {
                error = "--dpi needs a positive number, got '" + v + "'";
                return std::nullopt;
            }
        } else if (arg == "--lang") {
            // Stored without a check of its content; only an empty value is refused here.
            if (!takeNonEmpty(options.lang)) return std::nullopt;
        } else if (arg == "--data-dir") {
            if (!takeNonEmpty(options.dataDir)) return std::nullopt;
        } else if (arg == "--assets") {
            if (!takeNonEmpty(options.assetsDir)) return std::nullopt;
        } else if (arg == "--script") {
            if (!takeNonEmpty(options.scriptFile)) return std::nullopt;
        } else if (arg == "--autoplay") {
            if (!noValue()) return std::nullopt;
            options.autoplay = true;
        } else if (arg == "--autoplay-give-up-after") {
            if (!takeValue(v)) return std::nullopt;
            // Written as "not above 0" for the same reason as the step's lower bound. The upper
            // limit of a million seconds also keeps out "inf".
            if (!parseNumber(v, options.autoplayGiveUpAfter) || !(options.autoplayGiveUpAfter > 0) ||
                options.autoplayGiveUpAfter > 1e6) {
                error = "--autoplay-give-up-after needs seconds above 0, got '" + v + "'";
                return std::nullopt;
            }
        } else if (arg == "--stats") {
            if (!takeNonEmpty(options.statsFile)) return std::nullopt;
        } else if (arg == "--demo") {
            // Neither an empty name nor an unknown one is refused here, so whoever uses the name
            // has to deal with both.
            if (!takeValue(options.demo)) return std::nullopt;
        } else if (arg == "--video-ads") {
            if (!takeValue(v)) return std::nullopt;
            // The match is exact, so "Skip" or an empty value is an error and not a silent
            // default.
            if (v != "complete" && v != "skip" && v != "unavailable") {
                error = "--video-ads needs complete, skip or unavailable, got '" + v + "'";
                return std::nullopt;
            }
            options.videoAds = v;
        } else if (arg == "--sign-in") {
            if (!takeValue(v)) return std::nullopt;
            if (v != "accept" && v != "refuse") {
                error = "--sign-in needs accept or refuse, got '" + v + "'";
                return std::nullopt;
            }
            // Assigned for both words, so a later "accept" undoes an earlier "refuse".
            options.refuseSignIn = v == "refuse";
        } else if (arg == "--store-url") {
            // The address is stored before it is checked, which does no harm because a refusal
            // drops the whole Options value.
            if (!takeValue(options.storeUrl)) return std::nullopt;
            if (!LinkOpener::isOpenable(options.storeUrl)) {
                error = "--store-url needs an http or https address";
                return std::nullopt;
            }
        } else if (arg == "--banner-url" || arg == "--web-url") {
            if (!takeValue(v)) return std::nullopt;
            if (!LinkOpener::isOpenable(v)) {
                error = arg + " needs an http or https address, got '" + v + "'";
                return std::nullopt;
            }
            (arg == "--banner-url" ? options.bannerUrl : options.webUrl) = v;
        } else if (arg == "--screenshot" || arg == "--ui-dump") {
            if (!takeValue(v)) return std::nullopt;
            // A fresh request for each use: it is appended to its option's list in the order
            // given, so several frames can be asked for and the same frame may appear twice.
            FrameFileRequest request;
            if (!parseFrameFile(v, request)) {
                error = arg + " needs FRAME:FILE, got '" + v + "'";
                return std::nullopt;
            }
            (arg == "--screenshot" ? options.screenshots : options.uiDumps).push_back(request);
        } else {
            // Stray words without dashes end up here too, as there are no positional arguments.
            // The message quotes the argument as typed, with any "=value" part that was cut from
            // `arg`.
            error = "unknown option '" + args[i] + "'";
            return std::nullopt;
        }
    }
    return options;
}

} // namespace shell
