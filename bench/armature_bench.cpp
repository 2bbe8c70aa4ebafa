// The character's armature, without GL (what is measured is the curves'
// evaluation, the blend and the bone walk that write the skinning matrices).
// Figures:
//   BM_Update64Bones             one Armature::update step of a 64-bone
//                                armature (four chains of 16) with three
//                                running actions that key every bone's
//                                rotation and location, faded in.
//                                Goal: at most 20 us a step, so that the
//                                600 sub-steps of a 10 s clamped frame stay
//                                near 12 ms; allocs_per_frame must be 0.
//   BM_ClampedFrame64Bones       ActionShape::animate of one 10 s frame of
//                                that armature (600 sub-steps).
//   BM_ShippedCharacterFrame     ActionShape::animate of one 60 Hz frame
//                                (one sub-step) of the shipped character,
//                                "scenes/spacedude.xml", walking;
//                                allocs_per_frame must be 0.
#include <benchmark/benchmark.h>

#include <string>

#include "AllocationCounter.h"
#include "Graphics/ActionShape.h"
#include "Graphics/Armature.h"
#include "MainFolderSystem.h"

using kvbench::allocations;

namespace {

const int kChains = 4;
const int kChainLength = 16;
const int kKeys = 40;

// A System answering "scenes/bench.xml" with a generated shape file.
class TextSystem : public kvbench::MainFolderSystem {
public:
    explicit TextSystem(std::string shape) : text(std::move(shape)) {}
    RefPtr<Resource> getResource(const String&, const String& path) override {
        return RefPtr<Resource>(new FileResource(path, text));
    }
    using System::getResource;

private:
    std::string text;
};

std::string curve(const std::string& bone, const char* property, int index, float amplitude, int period) {
    std::string out = "<Fcurve data_path=\"pose.bones[&quot;" + bone + "&quot;]." + property + "\" data_path_index=\"" +
                      std::to_string(index) + "\">";
    for (int k = 0; k < kKeys; ++k) {
        const float phase = float(k % period) / float(period);
        const float y = (index == 0 && property[0] == 'r' ? 1.0f : 0.0f) + amplitude * (phase - 0.5f);
        out += "<KeyFrame amp=\"1\" x=\"" + std::to_string(k + 1) + "\" y=\"" + std::to_string(y) + "\"/>";
    }
    return out + "</Fcurve>";
}

// Four chains of 16 bones below one another; three actions, each keying
// every bone's four rotation and three location components.
std::string shapeOf64Bones() {
    std::string s = "<ActionShape><Armature>";
    for (int c = 0; c < kChains; ++c)
        for (int b = 0; b < kChainLength; ++b) {
            const std::string parent = b ? "B" + std::to_string(c) + "_" + std::to_string(b - 1) : "";
            s += "<Bone name=\"B" + std::to_string(c) + "_" + std::to_string(b) + "\" parent=\"" + parent +
                 "\" length=\"0.1\"><decompLoc value=\"" + (b ? "0 0.1 0" : std::to_string(c) + " 0 0") +
                 "\"/><decompQuat value=\"1 0 0 0\"/><decompScale value=\"1 1 1\"/></Bone>";
        }
    s += "</Armature><Actions>";
    for (int a = 0; a < 3; ++a) {
        s += "<Action name=\"A" + std::to_string(a) + "\" type=\"pose\">";
        for (int c = 0; c < kChains; ++c)
            for (int b = 0; b < kChainLength; ++b) {
                const std::string bone = "B" + std::to_string(c) + "_" + std::to_string(b);
                for (int i = 0; i < 4; ++i) s += curve(bone, "rotation_quaternion", i, 0.2f, 10 + a * 7);
                for (int i = 0; i < 3; ++i) s += curve(bone, "location", i, 0.05f, 13 + a * 5);
            }
        s += "</Action>";
    }
    return s +
           "</Actions><Mesh value=\"Body\"/><MeshGraphics name=\"Body\" type=\"IndexArray\">"
           "<VertexArray binary=\"body.bin\" vertex_count=\"3\" interleaved=\"true\" render_type=\"4\" "
           "vertex_offset=\"0\"/><IndexArray binary=\"true\" index_count=\"3\"/></MeshGraphics></ActionShape>";
}

// The 64-bone shape with its three actions started and faded in.
struct Rig64 {
    Rig64() : system(shapeOf64Bones()) {
        if (shape.loadShape(&system, nullptr, String("bench.xml")) != 0) return;
        for (const char* name : {"A0", "A1", "A2"}) shape.startAction(String(name));
        for (int i = 0; i < 60; ++i) shape.animate(ActionShape::kMaxStep);
    }
    TextSystem system;
    ActionShape shape;
};

void BM_Update64Bones(benchmark::State& state) {
    Rig64 rig;
    if (!rig.shape.armature || rig.shape.armature->bones.size() != 64) {
        state.SkipWithError("the 64-bone shape did not load");
        return;
    }
    Armature& armature = *rig.shape.armature;
    const long before = allocations.load();
    long steps = 0;
    for (auto _ : state) {
        armature.update(ActionShape::kMaxStep);
        benchmark::DoNotOptimize(armature.boneMatrices[63]);
        ++steps;
    }
    kvbench::reportSteadyAllocations(state, before, steps);
}
BENCHMARK(BM_Update64Bones)->Unit(benchmark::kMicrosecond);

void BM_ClampedFrame64Bones(benchmark::State& state) {
    Rig64 rig;
    if (!rig.shape.armature) {
        state.SkipWithError("the 64-bone shape did not load");
        return;
    }
    for (auto _ : state) {
        rig.shape.animate(10.0f);
        benchmark::DoNotOptimize(rig.shape.armature->boneMatrices[0]);
    }
}
BENCHMARK(BM_ClampedFrame64Bones)->Unit(benchmark::kMillisecond);

void BM_ShippedCharacterFrame(benchmark::State& state) {
    kvbench::MainFolderSystem system;
    ActionShape shape;
    if (shape.loadShape(&system, nullptr, String("spacedude.xml")) != 0) {
        state.SkipWithError("scenes/spacedude.xml did not load");
        return;
    }
    shape.startAction(String("Walk"));
    for (int i = 0; i < 60; ++i) shape.animate(1.0f / 60.0f);
    // Set before counting: adding a counter allocates.
    state.counters["bones"] = double(shape.armature->bones.size());
    const long before = allocations.load();
    long frames = 0;
    for (auto _ : state) {
        shape.animate(1.0f / 60.0f);
        benchmark::DoNotOptimize(shape.armature->boneMatrices[0]);
        ++frames;
    }
    kvbench::reportSteadyAllocations(state, before, frames);
}
BENCHMARK(BM_ShippedCharacterFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
