/*
 * Turns skeleton JSON into SkeletonData and ties its attachments to atlas frames. Text goes
 * through parse, where a Reader checks the document and fills the data section by section,
 * swapping names for indices as it goes; resolveRegions then finds each attachment's frame and
 * computes its quad. readText and readFile share load, which runs these steps in that order and
 * differs only in where the atlas comes from. A skeleton that cannot be read or has no atlas comes
 * back as an empty object, not as null, while a single missing region costs only its own
 * attachment.
 */
#include "engine/skeleton/SkeletonJson.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Texture2D.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/sprite/SpriteFrameCache.h"

namespace eng {

namespace {

using Json = rapidjson::Value;

// Walks a parsed document into SkeletonData. Every reader returns false
// after recording the first problem in `error`, with the path to it.
class Reader {
public:
    Reader(float scale, SkeletonData& data, std::string& error) : _scale(scale), _data(data), _error(error) {}

    bool read(const Json& root) {
        if (!root.IsObject()) return fail("", "the top level is not an object");
        if (const Json* skeleton = member(root, "skeleton")) {
            if (!skeleton->IsObject()) return fail("skeleton", "not an object");
            float w, h;
            if (!number(*skeleton, "width", 0, w, "skeleton") || !number(*skeleton, "height", 0, h, "skeleton"))
                return false;
            if (w < 0 || h < 0) return fail("skeleton", "negative size");
            _data.size = Size(w * _scale, h * _scale);
        }
        // The order matters because each step looks names up in what the earlier ones stored:
        // slots name bones, attachments name slots, setup attachments name attachments, and
        // animations name all three. The first failure stops the chain.
        return readBones(root) && readSlots(root) && readAttachments(root) && readDefaultAttachments() &&
               readAnimations(root);
    }

private:
    // --- Helpers --------------------------------------------------------------------------

    bool fail(const std::string& where, const std::string& what) {
        // The result is false in every case, so a reader can report and leave in one statement
        // with `return fail(...)`.
        _error = where.empty() ? what : where + ": " + what;
        return false;
    }

    static const Json* member(const Json& object, const char* key) {
        // FindMember may only be called on an object, so callers test IsObject first. When a key
        // is repeated, the first one counts.
        auto it = object.FindMember(key);
        return it == object.MemberEnd() ? nullptr : &it->value;
    }

    bool number(const Json& object, const char* key, float fallback, float& out, const std::string& where) {
        const Json* value = member(object, key);
        if (!value) {
            // Only an absent key takes the fallback. An explicit null is an error here, whereas
            // string() treats null as absent.
            out = fallback;
            return true;
        }
        if (!value->IsNumber()) return fail(where, std::string("\"") + key + "\" is not a number");
        out = static_cast<float>(value->GetDouble());
        // The text may hold a number that fits a double but not a float, such as 1e300. Testing
        // after the conversion catches it, so an infinity never reaches the bones or keys as read.
        if (!std::isfinite(out)) return fail(where, std::string("\"") + key + "\" is out of range");
        return true;
    }

    // A required or optional string member; absent optional ones give "".
    bool string(const Json& object, const char* key, bool required, std::string& out, const std::string& where) {
        const Json* value = member(object, key);
        if (!value || value->IsNull()) {
            out.clear();
            if (required) return fail(where, std::string("\"") + key + "\" is missing");
            return true;
        }
        if (!value->IsString()) return fail(where, std::string("\"") + key + "\" is not a string");
        // The length is passed along because a JSON string may contain a zero character, which
        // would otherwise cut the name short.
        out.assign(value->GetString(), value->GetStringLength());
        if (required && out.empty()) return fail(where, std::string("\"") + key + "\" is empty");
        return true;
    }

    bool color(const Json& object, const char* key, Color4F& out, const std::string& where) {
        std::string hex;
        if (!string(object, key, false, hex, where)) return false;
        // Absent, null and "" all mean the default colour.
        if (hex.empty()) {
            out = Color4F();
            return true;
        }
        // strtoul alone would accept signs, leading spaces, a 0x prefix and trailing junk. Exactly
        // eight hex digits also guarantee that the value fits 32 bits.
        const bool valid = hex.size() == 8 && std::all_of(hex.begin(), hex.end(), [](char c) {
                               return std::isxdigit(static_cast<unsigned char>(c));
                           });
        if (!valid) return fail(where, "\"" + std::string(key) + "\" is not an \"rrggbbaa\" colour");
        // The first two digits are red and end up in the top byte: "ff8000cc" gives red 255/255 =
        // 1, green 128/255, about 0.5, blue 0 and alpha 204/255 = 0.8.
        const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
        out = Color4F(static_cast<float>((v >> 24) & 0xff) / 255.f, static_cast<float>((v >> 16) & 0xff) / 255.f,
                      static_cast<float>((v >> 8) & 0xff) / 255.f, static_cast<float>(v & 0xff) / 255.f);
        return true;
    }

    bool curve(const Json& key, CurveType& out, const std::string& where) {
        std::string name;
        if (!string(key, "curve", false, name, where)) return false;
        // A key without a curve is linear. An unknown name is an error and does not fall back to
        // linear, so a misspelling shows up at load time.
        if (name.empty() || name == "linear") out = CurveType::LINEAR;
        else if (name == "stepped") out = CurveType::STEPPED;
        else if (name == "smooth") out = CurveType::SMOOTH;
        else return fail(where, "unknown curve \"" + name + "\"");
        return true;
    }

    bool time(const Json& key, float& out, const std::string& where) {
        // A key without a time sits at 0, the start of the animation.
        if (!number(key, "time", 0, out, where)) return false;
        if (out < 0) return fail(where, "negative time");
        return true;
    }

    static std::string quoted(const std::string& name) { return "\"" + name + "\""; }

    // --- Bones, slots, attachments ----------------------------------------------------------

    bool readBones(const Json& root) {
        const Json* bones = member(root, "bones");
        // Bones are the one section that must be present. SkeletonData::isEmpty tests the bone
        // list, so a successful read must leave at least one bone there.
        if (!bones || !bones->IsArray() || bones->Empty()) return fail("bones", "missing, not an array or empty");
        for (rapidjson::SizeType i = 0; i < bones->Size(); ++i) {
            const Json& b = (*bones)[i];
            std::string where = "bones[" + std::to_string(i) + "]";
            if (!b.IsObject()) return fail(where, "not an object");
            BoneData bone;
            std::string parent;
            if (!string(b, "name", true, bone.name, where) || !string(b, "parent", false, parent, where)) return false;
            where += " " + quoted(bone.name);
            // findBone returns the first match, so a second bone of the same name could never be
            // reached by slots, children or timelines.
            if (_data.findBone(bone.name) >= 0) return fail(where, "a second bone of this name");
            if (!parent.empty()) {
                // Only bones already stored are searched, and this one is added at the end of the
                // loop. A bone naming itself or a later bone therefore fails, which rules out
                // cycles and keeps every parent index lower than its child's. With "root" first
                // and "arm" naming it, arm gets parent 0.
                bone.parent = _data.findBone(parent);
                if (bone.parent < 0) return fail(where, "parent " + quoted(parent) + " is not listed before it");
            }
            if (!number(b, "x", 0, bone.x, where) || !number(b, "y", 0, bone.y, where) ||
                !number(b, "rotation", 0, bone.rotation, where) || !number(b, "scaleX", 1, bone.scaleX, where) ||
                !number(b, "scaleY", 1, bone.scaleY, where)) {
                return false;
            }
            // Only lengths take the load scale; angles and scale factors have no unit to convert.
            // At scale 0.5 an x of 10 is stored as 5, and a rotation of 90 stays 90.
            bone.x *= _scale;
            bone.y *= _scale;
            _data.bones.push_back(std::move(bone));
        }
        return true;
    }

    bool readSlots(const Json& root) {
        const Json* slots = member(root, "slots");
        if (!slots) return true;
        if (!slots->IsArray()) return fail("slots", "not an array");
        // This list runs parallel to _data.slots, one name per slot, and readDefaultAttachments
        // relies on equal indices. It starts empty because parse has cleared the slots as well.
        _defaultAttachments.clear();
        for (rapidjson::SizeType i = 0; i < slots->Size(); ++i) {
            const Json& s = (*slots)[i];
            std::string where = "slots[" + std::to_string(i) + "]";
            if (!s.IsObject()) return fail(where, "not an object");
            SlotData slot;
            std::string bone, attachment;
            if (!string(s, "name", true, slot.name, where)) return false;
            where += " " + quoted(slot.name);
            if (!string(s, "bone", true, bone, where) || !string(s, "attachment", false, attachment, where) ||
                !color(s, "color", slot.color, where)) {
                return false;
            }
            if (_data.findSlot(slot.name) >= 0) return fail(where, "a second slot of this name");
            slot.bone = _data.findBone(bone);
            if (slot.bone < 0) return fail(where, "unknown bone " + quoted(bone));
            _data.slots.push_back(std::move(slot));
            // The name cannot become an index yet: the attachments stand in a section of their own
            // that is read later. An empty name is stored too, to keep the two lists in step.
            _defaultAttachments.push_back(std::move(attachment));
        }
        return true;
    }

    bool readAttachments(const Json& root) {
        const Json* all = member(root, "attachments");
        if (!all) return true;
        if (!all->IsObject()) return fail("attachments", "not an object");
        for (auto slotIt = all->MemberBegin(); slotIt != all->MemberEnd(); ++slotIt) {
            const std::string slotName(slotIt->name.GetString(), slotIt->name.GetStringLength());
            const std::string slotWhere = "attachments." + slotName;
            const int slotIndex = _data.findSlot(slotName);
            if (slotIndex < 0) return fail(slotWhere, "unknown slot");
            if (!slotIt->value.IsObject()) return fail(slotWhere, "not an object");
            // The reference stays valid through the inner loop because no slot is added after
            // readSlots.
            SlotData& slot = _data.slots[static_cast<std::size_t>(slotIndex)];
            for (auto it = slotIt->value.MemberBegin(); it != slotIt->value.MemberEnd(); ++it) {
                RegionAttachment a;
                a.name.assign(it->name.GetString(), it->name.GetStringLength());
                const std::string where = slotWhere + "." + a.name;
                const Json& v = it->value;
                if (!v.IsObject()) return fail(where, "not an object");
                // RapidJSON keeps repeated members of an object, so a duplicate name does arrive
                // here and has to be refused.
                if (slot.findAttachment(a.name) >= 0) return fail(where, "a second attachment of this name");
                if (!string(v, "region", false, a.region, where) || !number(v, "x", 0, a.x, where) ||
                    !number(v, "y", 0, a.y, where) || !number(v, "rotation", 0, a.rotation, where) ||
                    !number(v, "scaleX", 1, a.scaleX, where) || !number(v, "scaleY", 1, a.scaleY, where) ||
                    !number(v, "width", 0, a.width, where) || !number(v, "height", 0, a.height, where)) {
                    return false;
                }
                // The region may be left out when the atlas frame has the same name as the
                // attachment.
                if (a.region.empty()) a.region = a.name;
                a.x *= _scale;
                a.y *= _scale;
                // A size of 0 is still 0 after scaling, so computeQuad can go on reading it as a
                // request for the frame's own size.
                a.width *= _scale;
                a.height *= _scale;
                slot.attachments.push_back(std::move(a));
            }
        }
        return true;
    }

    bool readDefaultAttachments() {
        for (std::size_t i = 0; i < _data.slots.size(); ++i) {
            SlotData& slot = _data.slots[i];
            const std::string& name = _defaultAttachments[i];
            // No name leaves setupAttachment at -1, so the slot shows nothing in the setup pose.
            if (name.empty()) continue;
            slot.setupAttachment = slot.findAttachment(name);
            if (slot.setupAttachment < 0) {
                return fail("slots[" + std::to_string(i) + "] " + quoted(slot.name),
                            "unknown attachment " + quoted(name));
            }
        }
        return true;
    }

    // --- Animations ---------------------------------------------------------------------------

    // Calls `readKey(key, where)` for every key of a timeline array.
    template <typename Fn>
    bool keys(const Json& timeline, const std::string& where, Fn readKey) {
        if (!timeline.IsArray()) return fail(where, "not an array");
        for (rapidjson::SizeType i = 0; i < timeline.Size(); ++i) {
            const std::string keyWhere = where + "[" + std::to_string(i) + "]";
            if (!timeline[i].IsObject()) return fail(keyWhere, "not an object");
            // The callback has already recorded its own error under keyWhere, so it is passed up
            // unchanged; another fail() here would overwrite it.
            if (!readKey(timeline[i], keyWhere)) return false;
        }
        return true;
    }

    template <typename Key>
    void finish(std::vector<Key>& list, float& duration) {
        // The file may list keys in any order, but sampling does a binary search and needs them
        // sorted. A stable sort keeps file order among equal times, so the key listed last wins
        // when sampled at that moment.
        std::stable_sort(list.begin(), list.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
        // The duration grows over all the timelines of an animation: with rotate ending at 1.5 s
        // and translate at 2 s it becomes 2.
        if (!list.empty()) duration = std::max(duration, list.back().time);
    }

    // `fallback` is the value that changes nothing, 0 for a translation and 1 for a scale, and
    // stands in for each axis a key leaves out. `scale` converts lengths and is 1 for factors. At
    // load scale 0.5 the translate key {"x": 10} becomes (5, 0), while the scale key {"x": 2}
    // becomes (2, 1).
    bool readVec2Keys(const Json& timeline, const std::string& where, float fallback, float scale,
                      std::vector<Vec2Key>& out) {
        return keys(timeline, where, [&](const Json& k, const std::string& w) {
            Vec2Key key;
            if (!time(k, key.time, w) || !number(k, "x", fallback, key.value.x, w) ||
                !number(k, "y", fallback, key.value.y, w) || !curve(k, key.curve, w)) {
                return false;
            }
            key.value *= scale;
            out.push_back(key);
            return true;
        });
    }

    bool readBoneTimelines(const Json& bones, const std::string& where, AnimationData& animation) {
        if (!bones.IsObject()) return fail(where, "not an object");
        for (auto it = bones.MemberBegin(); it != bones.MemberEnd(); ++it) {
            const std::string boneName(it->name.GetString(), it->name.GetStringLength());
            const std::string boneWhere = where + "." + boneName;
            BoneTimeline timeline;
            // Timelines keep the index, not the name, so it must refer to the finished bone list.
            timeline.bone = _data.findBone(boneName);
            if (timeline.bone < 0) return fail(boneWhere, "unknown bone");
            if (!it->value.IsObject()) return fail(boneWhere, "not an object");
            for (auto t = it->value.MemberBegin(); t != it->value.MemberEnd(); ++t) {
                const std::string type(t->name.GetString(), t->name.GetStringLength());
                const std::string typeWhere = boneWhere + "." + type;
                bool ok;
                if (type == "rotate") {
                    ok = keys(t->value, typeWhere, [&](const Json& k, const std::string& w) {
                        FloatKey key;
                        if (!time(k, key.time, w) || !number(k, "angle", 0, key.value, w) || !curve(k, key.curve, w)) {
                            return false;
                        }
                        timeline.rotate.push_back(key);
                        return true;
                    });
                } else if (type == "translate") {
                    ok = readVec2Keys(t->value, typeWhere, 0, _scale, timeline.translate);
                } else if (type == "scale") {
                    ok = readVec2Keys(t->value, typeWhere, 1, 1, timeline.scale);
                } else {
                    // An unknown type fails the whole load, so an unsupported timeline is not
                    // dropped silently.
                    return fail(typeWhere, "unknown bone timeline");
                }
                if (!ok) return false;
            }
            // Sorting waits until all members of this bone are read, because a repeated "rotate"
            // member appends to the same list.
            finish(timeline.rotate, animation.duration);
            finish(timeline.translate, animation.duration);
            finish(timeline.scale, animation.duration);
            // A timeline without a single key is dropped. One that is kept may still have empty
            // lists beside a filled one, so each list must be tested before it goes to sampleKeys.
            if (!timeline.rotate.empty() || !timeline.translate.empty() || !timeline.scale.empty()) {
                animation.bones.push_back(std::move(timeline));
            }
        }
        return true;
    }

    bool readSlotTimelines(const Json& slots, const std::string& where, AnimationData& animation) {
        if (!slots.IsObject()) return fail(where, "not an object");
        for (auto it = slots.MemberBegin(); it != slots.MemberEnd(); ++it) {
            const std::string slotName(it->name.GetString(), it->name.GetStringLength());
            const std::string slotWhere = where + "." + slotName;
            SlotTimeline timeline;
            timeline.slot = _data.findSlot(slotName);
            if (timeline.slot < 0) return fail(slotWhere, "unknown slot");
            const SlotData& slot = _data.slots[static_cast<std::size_t>(timeline.slot)];
            if (!it->value.IsObject()) return fail(slotWhere, "not an object");
            for (auto t = it->value.MemberBegin(); t != it->value.MemberEnd(); ++t) {
                const std::string type(t->name.GetString(), t->name.GetStringLength());
                const std::string typeWhere = slotWhere + "." + type;
                bool ok;
                if (type == "attachment") {
                    ok = keys(t->value, typeWhere, [&](const Json& k, const std::string& w) {
                        AttachmentKey key;
                        std::string name;
                        if (!time(k, key.time, w) || !string(k, "name", false, name, w)) return false;
                        // A key with an absent, null or empty name keeps the index -1 and hides
                        // the slot from that time on. A name that is given must exist in this very
                        // slot, since the index only has meaning there.
                        if (!name.empty()) {
                            key.attachment = slot.findAttachment(name);
                            if (key.attachment < 0) return fail(w, "unknown attachment " + quoted(name));
                        }
                        timeline.attachment.push_back(key);
                        return true;
                    });
                } else if (type == "color") {
                    ok = keys(t->value, typeWhere, [&](const Json& k, const std::string& w) {
                        ColorKey key;
                        // A colour key without "color" takes the default Color4F, not the slot's
                        // setup colour.
                        if (!time(k, key.time, w) || !color(k, "color", key.value, w) || !curve(k, key.curve, w)) {
                            return false;
                        }
                        timeline.color.push_back(key);
                        return true;
                    });
                } else {
                    return fail(typeWhere, "unknown slot timeline");
                }
                if (!ok) return false;
            }
            finish(timeline.attachment, animation.duration);
            finish(timeline.color, animation.duration);
            if (!timeline.attachment.empty() || !timeline.color.empty()) animation.slots.push_back(std::move(timeline));
        }
        return true;
    }

    bool readAnimations(const Json& root) {
        const Json* animations = member(root, "animations");
        if (!animations) return true;
        if (!animations->IsObject()) return fail("animations", "not an object");
        for (auto it = animations->MemberBegin(); it != animations->MemberEnd(); ++it) {
            AnimationData animation;
            animation.name.assign(it->name.GetString(), it->name.GetStringLength());
            const std::string where = "animations." + animation.name;
            if (_data.findAnimation(animation.name)) return fail(where, "a second animation of this name");
            if (!it->value.IsObject()) return fail(where, "not an object");
            // Both parts are optional. An animation with neither is still stored and can be found
            // by name, with a duration of 0.
            if (const Json* bones = member(it->value, "bones")) {
                if (!readBoneTimelines(*bones, where + ".bones", animation)) return false;
            }
            if (const Json* slots = member(it->value, "slots")) {
                if (!readSlotTimelines(*slots, where + ".slots", animation)) return false;
            }
            _data.animations.push_back(std::move(animation));
        }
        return true;
    }

    float _scale;
    // Both references belong to the caller and must outlive the reader. The data has to be empty
    // at the start, or the duplicate checks would trip over old entries.
    SkeletonData& _data;
    std::string& _error;
    std::vector<std::string> _defaultAttachments; // per slot, resolved once the attachments are read
};

// The quad of an attachment in its bone's space and the frame's texture
// coordinates (the page may hold the region turned 90° clockwise).
void computeQuad(RegionAttachment& a) {
    // The frame must not be null; resolveRegions calls this only after setting it.
    const SpriteFrame& frame = *a.frame;
    const Size& original = frame.getOriginalSize();
    const Rect& rect = frame.getRect();
    const float w = a.width != 0 ? a.width : original.width;
    const float h = a.height != 0 ? a.height : original.height;
    // Factor from frame pixels to skeleton space. For an original width of 100 shown at 50, sx is
    // 0.5; a trimmed width of 60 with offset 10 then has centre 5 and half width 15, so it spans
    // -10 to 20. An original size of 0 collapses the quad and avoids a division by zero.
    const float sx = original.width > 0 ? w / original.width : 0;
    const float sy = original.height > 0 ? h / original.height : 0;
    // The trimmed rectangle inside the untrimmed box, centred on the attachment.
    const Vec2 centre(frame.getOffset().x * sx, frame.getOffset().y * sy);
    const Vec2 half(rect.size.width * 0.5f * sx, rect.size.height * 0.5f * sy);
    const Vec2 local[4] = {centre + Vec2(-half.x, -half.y), centre + Vec2(half.x, -half.y),
                           centre + Vec2(-half.x, half.y), centre + Vec2(half.x, half.y)};
    const float radians = a.rotation * 3.14159265358979f / 180.f;
    const float c = std::cos(radians), s = std::sin(radians);
    for (int i = 0; i < 4; ++i) {
        // Scale comes first, then rotation, then the move to the attachment's position; another
        // order would skew or shift the quad. With position (100, 50), rotation 90 and a scaled
        // point (10, 0), the corner lands at (100, 60).
        const float px = local[i].x * a.scaleX, py = local[i].y * a.scaleY;
        a.corners[i] = Vec2(a.x + c * px - s * py, a.y + s * px + c * py);
    }

    const Texture2D* texture = frame.getTexture();
    // The texture sizes passed on are at least 1, even for a texture that reports no pixels.
    const float tw = static_cast<float>(std::max(1, texture->getPixelsWide()));
    const float th = static_cast<float>(std::max(1, texture->getPixelsHigh()));
    sheetTexCoords(rect, frame.isRotated(), tw, th, a.uvs);
}

} // namespace

bool SkeletonJson::parse(const std::string& json, float scale, SkeletonData& data, std::string& error) {
    // Clearing comes before any check, so every early return leaves an empty object and the reader
    // starts without leftovers.
    data.clear();
    if (json.size() > MAX_FILE_SIZE) {
        error = "larger than " + std::to_string(MAX_FILE_SIZE) + " bytes";
        return false;
    }
    // The finite test is needed besides the sign test, because infinity is greater than 0 and NaN
    // fails every comparison.
    if (!std::isfinite(scale) || scale <= 0) {
        error = "scale is not a positive number";
        return false;
    }
    // The document lives only for this call. The reader copies names into std::string members, so
    // nothing in the data points back into it.
    rapidjson::Document document;
    // Iterative parsing: deep nesting cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (document.HasParseError()) {
        error = std::string("JSON error at offset ") + std::to_string(document.GetErrorOffset()) + ": " +
                rapidjson::GetParseError_En(document.GetParseError());
        return false;
    }
    Reader reader(scale, data, error);
    if (!reader.read(document)) {
        // The reader may have stored bones and slots before it met the problem. They are dropped
        // so that a failed load is empty, never partial.
        data.clear();
        return false;
    }
    return true;
}

void SkeletonJson::resolveRegions(SkeletonData& data, const SkeletonAtlas& atlas, const std::string& atlasName) {
    for (SlotData& slot : data.slots) {
        for (RegionAttachment& a : slot.attachments) {
            // The lookup uses the region, not the attachment's name, so several attachments can
            // show the same frame.
            auto it = atlas.find(a.region);
            if (it == atlas.end() || !it->second) {
                // A missing region is no failure: the null frame marks the attachment as not drawn
                // and the rest of the skeleton is still resolved.
                a.frame = nullptr;
                logOnce(atlasName + ": " + a.region, "skeleton region missing from its atlas, not drawn");
                continue;
            }
            // The attachment's RefPtr holds a reference of its own, so the frame stays alive after
            // the atlas map is gone, as it is when readFile returns. It must be set before
            // computeQuad, which reads it.
            a.frame = it->second;
            computeQuad(a);
        }
    }
}

bool SkeletonJson::readAtlas(const std::string& atlasFile, SkeletonAtlas& atlas) {
    atlas.clear();
    const bool read = SpriteFrameCache::readSpriteFrames(
        atlasFile, [&](const std::string& name, SpriteFrame* frame) { atlas[name] = frame; });
    if (!read) return false;
    if (atlas.empty()) {
        logOnce(atlasFile, "skeleton atlas without frames");
        return false;
    }
    return true;
}

namespace {

// Parses the text and, when that worked, gives it the atlas `getAtlas`
// supplies; one message names whichever file fails.
template <typename GetAtlas>
SkeletonData* load(const std::string& json, const std::string& name, float scale, const std::string& atlasName,
                   GetAtlas getAtlas) {
    // This object is returned on every path, filled or empty, so callers test isEmpty and not for
    // null. It is autoreleased: whoever keeps it must retain it.
    SkeletonData* data = SkeletonData::create(name);
    if (json.empty()) {
        // A missing file was reported under this name by FileUtils already.
        logOnce(name, "empty skeleton file");
        return data;
    }
    std::string error;
    // parse has already emptied the data when it fails, so it can be returned as it is.
    if (!SkeletonJson::parse(json, scale, *data, error)) {
        logOnce(name, ("malformed skeleton (" + error + ")").c_str());
        return data;
    }
    // The atlas is asked for only after the text has parsed, so a malformed skeleton never causes
    // its atlas file to be read.
    const SkeletonAtlas* atlas = getAtlas();
    if (!atlas) {
        // Without its atlas the skeleton could only draw holes: leave it empty.
        data->clear();
        return data;
    }
    SkeletonJson::resolveRegions(*data, *atlas, atlasName);
    return data;
}

} // namespace

SkeletonData* SkeletonJson::readText(const std::string& json, const SkeletonAtlas& atlas, const std::string& name,
                                     float scale) {
    // The caller's atlas is used in place and never null, so load cannot take its no-atlas path
    // here. `name` stands for both the skeleton and the atlas in messages.
    return load(json, name, scale, name, [&] { return &atlas; });
}

SkeletonData* SkeletonJson::readFile(const std::string& jsonFile, const std::string& atlasFile, float scale) {
    // The callback fills this local and hands out its address. That is sound because load is done
    // with the pointer before this function returns.
    SkeletonAtlas atlas;
    return load(FileUtils::getInstance()->getStringFromFile(jsonFile), jsonFile, scale, atlasFile,
                [&]() -> const SkeletonAtlas* { return readAtlas(atlasFile, atlas) ? &atlas : nullptr; });
}

} // namespace eng
