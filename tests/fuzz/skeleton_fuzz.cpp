// Fuzzes the skeleton JSON reader, then poses every animation it read at a
// few times (the pose code indexes bones and slots by what the reader
// resolved, so a wrong index shows up there).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/skeleton/SkeletonJson.h"
#include "engine/skeleton/SkeletonPose.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    auto* data = new eng::SkeletonData();
    std::string error;
    const bool read = eng::SkeletonJson::parse(text, 1, *data, error);
    // A refusal says why and leaves nothing behind.
    if (!read && (error.empty() || !data->isEmpty() || !data->slots.empty() || !data->animations.empty())) std::abort();
    if (read) {
        eng::SkeletonPose pose, other, mixed;
        std::vector<eng::BoneTransform> world;
        for (const eng::AnimationData& animation : data->animations) {
            for (float t : {0.0f, animation.duration * 0.5f, animation.duration, animation.duration + 1}) {
                pose.setToSetupPose(*data);
                pose.applyAnimation(animation, t);
                other.setToSetupPose(*data);
                mixed.blend(other, pose, 0.5f);
                mixed.computeWorldTransforms(*data, world);
            }
        }
    }
    data->release();
    return 0;
}
