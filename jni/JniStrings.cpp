/*
 * Converts text between Java's UTF-16 and the game's UTF-8 by way of whole code points. fromJava
 * copies the units out of the JVM and passes them to utf16ToUtf8, which joins surrogate pairs;
 * toJava goes through utf8ToUtf16, which splits them again. Malformed text is replaced rather than
 * refused, so a conversion yields text for any input.
 */
#include "jni/JniStrings.h"

#include <vector>

#include "engine/text/FontFace.h"
#include "jni/JniLog.h"

namespace jni {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Picks the shortest form for the code point: U+00E9 is below 0x800 and becomes the two bytes C3
// A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

std::string utf16ToUtf8(std::u16string_view text, bool* replaced) {
    std::string out;
    out.reserve(text.size());
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The low half is used up
            // here, so the index skips it.
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            appendUtf8(out, REPLACEMENT);
            any = true;
        } else {
            appendUtf8(out, c);
        }
    }
    if (replaced) *replaced = any;
    return out;
}

std::u16string utf8ToUtf16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char32_t c : eng::decodeUtf8(text)) {
        if (c >= 0x10000) {
            // The reverse split: U+1F600 less 0x10000 is 0xF600, whose upper bits give D83D and
            // lower ten bits DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::optional<std::string> fromJava(JNIEnv* env, jstring text, const char* what) {
    if (!text) return std::nullopt;
    const jsize length = env->GetStringLength(text);
    std::u16string units(static_cast<std::size_t>(length), u'\0');
    // Copies into our own buffer, so there is nothing to release to the JVM afterwards.
    if (length > 0) env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
    bool replaced = false;
    std::string out = utf16ToUtf8(units, &replaced);
    if (replaced) log("%s: the text holds an unpaired surrogate; it was replaced by U+FFFD", what);
    return out;
}

jstring toJava(JNIEnv* env, const std::string& text) {
    const std::u16string units = utf8ToUtf16(text);
    jstring result = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    if (!result && env->ExceptionCheck()) {
        // Cleared so that the caller, who only sees null, can go on using JNI.
        env->ExceptionClear();
        log("cannot make a Java string of %zu characters", units.size());
    }
    return result;
}

} // namespace jni
