package com.velmora.game;

import java.util.LinkedHashMap;
import java.util.Map;

/**
 * The JSON of the bridge's parameters: flat objects of strings, numbers and
 * booleans. The reader takes one object and nothing after it; nested values
 * are skipped over and read as absent. The writer escapes quotes,
 * backslashes and control characters.
 */
public final class Json {
    private Json() {}

    /** The members of one JSON object text, or null when it is none. */
    public static Map<String, Object> parseObject(String text) {
        if (text == null) return null;
        Reader reader = new Reader(text);
        try {
            Map<String, Object> object = reader.object();
            reader.blank();
            return reader.at == text.length() ? object : null;
        } catch (IllegalArgumentException malformed) {
            return null;
        }
    }

    public static String getString(Map<String, Object> object, String name) {
        Object value = object == null ? null : object.get(name);
        return value instanceof String ? (String) value : null;
    }

    /** True only for the literal true. */
    public static boolean getBoolean(Map<String, Object> object, String name) {
        return object != null && Boolean.TRUE.equals(object.get(name));
    }

    /** An integral number, or null. */
    public static Long getLong(Map<String, Object> object, String name) {
        Object value = object == null ? null : object.get(name);
        return value instanceof Long ? (Long) value : null;
    }

    /** Builds one object, members in the order put. */
    public static final class Writer {
        private final StringBuilder text = new StringBuilder("{");

        public Writer put(String name, String value) {
            return member(name).quote(value);
        }

        public Writer put(String name, boolean value) {
            member(name).text.append(value);
            return this;
        }

        public Writer put(String name, long value) {
            member(name).text.append(value);
            return this;
        }

        @Override
        public String toString() {
            return text + "}";
        }

        private Writer member(String name) {
            if (text.length() > 1) text.append(',');
            quote(name).text.append(':');
            return this;
        }

        private Writer quote(String value) {
            text.append('"');
            for (int i = 0; i < value.length(); ++i) {
                char c = value.charAt(i);
                switch (c) {
                case '"': text.append("\\\""); break;
                case '\\': text.append("\\\\"); break;
                case '\n': text.append("\\n"); break;
                case '\r': text.append("\\r"); break;
                case '\t': text.append("\\t"); break;
                default:
                    if (c < 0x20) text.append(String.format("\\u%04x", (int) c));
                    else text.append(c);
                }
            }
            text.append('"');
            return this;
        }
    }

    private static final class Reader {
        final String text;
        int at;

        Reader(String text) {
            this.text = text;
        }

        void blank() {
            while (at < text.length() && " \t\r\n".indexOf(text.charAt(at)) >= 0) ++at;
        }

        char next() {
            if (at >= text.length()) throw new IllegalArgumentException("end of text");
            return text.charAt(at++);
        }

        void expect(char c) {
            blank();
            if (next() != c) throw new IllegalArgumentException("expected " + c);
        }

        Map<String, Object> object() {
            Map<String, Object> members = new LinkedHashMap<>();
            expect('{');
            blank();
            if (at < text.length() && text.charAt(at) == '}') {
                ++at;
                return members;
            }
            while (true) {
                blank();
                String name = string();
                expect(':');
                members.put(name, value());
                blank();
                char c = next();
                if (c == '}') return members;
                if (c != ',') throw new IllegalArgumentException("expected , or }");
            }
        }

        Object value() {
            blank();
            if (at >= text.length()) throw new IllegalArgumentException("no value");
            char c = text.charAt(at);
            if (c == '"') return string();
            if (c == '{') {
                object();
                return Nested.VALUE;
            }
            if (c == '[') {
                array();
                return Nested.VALUE;
            }
            if (text.startsWith("true", at)) {
                at += 4;
                return Boolean.TRUE;
            }
            if (text.startsWith("false", at)) {
                at += 5;
                return Boolean.FALSE;
            }
            if (text.startsWith("null", at)) {
                at += 4;
                return Nested.VALUE;
            }
            return number();
        }

        void array() {
            expect('[');
            blank();
            if (at < text.length() && text.charAt(at) == ']') {
                ++at;
                return;
            }
            while (true) {
                value();
                blank();
                char c = next();
                if (c == ']') return;
                if (c != ',') throw new IllegalArgumentException("expected , or ]");
            }
        }

        Object number() {
            int start = at;
            while (at < text.length() && "+-0123456789.eE".indexOf(text.charAt(at)) >= 0) ++at;
            String digits = text.substring(start, at);
            if (digits.isEmpty()) throw new IllegalArgumentException("no value");
            try {
                return Long.parseLong(digits);
            } catch (NumberFormatException notIntegral) {
                try {
                    return Double.parseDouble(digits);
                } catch (NumberFormatException notNumber) {
                    throw new IllegalArgumentException("bad number");
                }
            }
        }

        String string() {
            if (next() != '"') throw new IllegalArgumentException("expected a string");
            StringBuilder out = new StringBuilder();
            while (true) {
                char c = next();
                if (c == '"') return out.toString();
                if (c != '\\') {
                    out.append(c);
                    continue;
                }
                char e = next();
                switch (e) {
                case 'n': out.append('\n'); break;
                case 'r': out.append('\r'); break;
                case 't': out.append('\t'); break;
                case 'b': out.append('\b'); break;
                case 'f': out.append('\f'); break;
                case 'u':
                    if (at + 4 > text.length()) throw new IllegalArgumentException("short escape");
                    try {
                        out.append((char) Integer.parseInt(text.substring(at, at + 4), 16));
                    } catch (NumberFormatException bad) {
                        throw new IllegalArgumentException("bad escape");
                    }
                    at += 4;
                    break;
                default: out.append(e);
                }
            }
        }
    }

    /** Objects, arrays and null: present, but of no type the bridge reads. */
    private enum Nested { VALUE }
}
