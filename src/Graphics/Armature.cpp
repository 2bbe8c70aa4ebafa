#include "Graphics/Armature.h"

#include <cstring>

#include "core/Easing.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLVertexArray.h"
#include "gl/UniformSet.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

namespace {

const String kQuote("&quot;");

const Vec3f kBonePalette[7] = {Vec3f(0, 0, 1), Vec3f(0, 1, 0), Vec3f(0, 1, 1), Vec3f(1, 0, 0),
                               Vec3f(1, 0, 1), Vec3f(1, 1, 0), Vec3f(1, 1, 1)};

typedef float Column __attribute__((vector_size(16)));

// a * b a column at a time, four elements in each operation: a column of
// the product is a's columns weighted by b's column, summed in the order
// operator* sums each element, so every element comes out the same.
Mat4f product(const Mat4f& a, const Mat4f& b) {
    Column ac[4];
    std::memcpy(ac, a.m, sizeof ac);
    Mat4f r;
    for (int c = 0; c < 4; ++c) {
        const float* k = b.m + 4 * c;
        const Column sum = ac[0] * k[0] + ac[1] * k[1] + ac[2] * k[2] + ac[3] * k[3];
        std::memcpy(r.m + 4 * c, &sum, sizeof sum);
    }
    return r;
}

Mat4f identityMatrix() {
    Mat4f m;
    m.identity();
    return m;
}

}  // namespace

void KeyFrame::deSerialize(TreeVisitor& v) {
    v.attr("amp", &amp);
    v.attr("x", &x);
    v.attr("y", &y);
    x -= 1.0f;
}

void Fcurve::deSerialize(TreeVisitor& v) {
    v.attr("data_path", &dataPath);
    v.attr("data_path_index", &dataPathIndex);
    if (!v.enterFirstChild()) return;
    while (v.next()) {
        if (v.name() != "KeyFrame") continue;
        RefPtr<KeyFrame> k(new KeyFrame());
        k->deSerialize(v);
        keyFrames.push_back(k);
    }
    v.leave();
}

String Fcurve::boneName() const {
    // The document reader decodes "&quot;" in attribute values; a path that
    // still carries the entity (written escaped twice) is read the same way.
    Vector<String> pieces = dataPath.split(kQuote);
    if (pieces.size() < 2) pieces = dataPath.split('"');
    return pieces.size() >= 2 ? pieces[1] : String();
}

int Fcurve::property() const {
    if (dataPath.endsWith("quaternion")) return 1;
    if (dataPath.endsWith("location")) return 2;
    return 0;
}

const char* Fcurve::fault() const {
    if (keyFrames.empty()) return "it has no key";
    if (!(keyFrames[keyFrames.size() - 1]->time() > 0.0f)) return "its last key is not after time 0";
    const int p = property();
    if (p != 0 && (dataPathIndex < 0 || dataPathIndex >= (p == 1 ? 4 : 3))) return "its index is out of range";
    return nullptr;
}

void Action::deSerialize(TreeVisitor& v) {
    v.attr("name", &name);
    v.attr("type", &type);
    if (!v.enterFirstChild()) return;
    while (v.next()) {
        if (v.name() != "Fcurve") continue;
        RefPtr<Fcurve> f(new Fcurve());
        f->deSerialize(v);
        f->action = this;
        fcurves.push_back(f);
    }
    v.leave();
}

namespace {

// Linear between the values y0 at t0 and y1 at t1, in double precision.
float interpolate(float t, float t0, float t1, float y0, float y1, bool oneKey) {
    double f = 1.0;
    if (!oneKey) f = (double(t) - double(t0)) / (double(t1) - double(t0));
    return float(double(y0) * (1.0 - f) + f * double(y1));
}

}  // namespace

float CurveChannel::evaluate() {
    if (segmentCurve.get() == curve.get() && segmentCurve && playTime < segmentPeriod && playTime >= cursorTime &&
        playTime <= segmentEnd) {
        cursorTime = playTime;
        return interpolate(playTime, segmentStart, segmentEnd, segmentFrom, segmentTo, segmentOneKey);
    }
    return evaluateFromKeys();
}

// Kept out of evaluate, so that what is left of evaluate is small enough to
// go inline into the blend of every step.
__attribute__((noinline)) float CurveChannel::evaluateFromKeys() {
    const Vector<RefPtr<KeyFrame>, 10>& keys = curve->keyFrames;
    const size_t count = keys.size();
    const float period = keys[count - 1]->time();
    if (playTime >= period) {
        // One division in place of repeated subtraction: the same remainder
        // for any playTime, however long the frame was.
        playTime -= float(int(playTime / period)) * period;
        while (playTime >= period) playTime -= period;
        if (playTime < 0.0f) playTime = 0.0f;
    }
    // Every key before the cursor lies before the play time the cursor was
    // found at; while the play time has not gone back (a wrap), the search
    // for the first key not before it resumes there instead of at key 0.
    size_t d = playTime >= cursorTime ? cursor : 0;
    while (d < count && keys[d]->time() < playTime) ++d;
    cursor = d;
    cursorTime = playTime;
    if (d == count) {
        segmentCurve = RefPtr<Fcurve>();
        d = count - 1;
    }
    const size_t e = d == 0 ? count - 1 : d - 1;
    const KeyFrame &from = *keys[e], &to = *keys[d];
    if (cursor < count) {
        if (segmentCurve.get() != curve.get()) segmentCurve = curve;
        segmentPeriod = period;
        segmentStart = from.time();
        segmentEnd = to.time();
        segmentFrom = from.y;
        segmentTo = to.y;
        segmentOneKey = e == d;
    }
    return interpolate(playTime, from.time(), to.time(), from.y, to.y, e == d);
}

void ChannelBlend::add(CurveChannel& c) {
    const float v = c.evaluate();
    const float w = c.weight * c.fade;
    weightSum += w;
    valueSum += w * v;
}

float ChannelBlend::result() const {
    if (weightSum > 1.0f) return valueSum / weightSum;
    return (1.0f - weightSum) * fallback + valueSum;
}

Bone::Bone() {
    inverseRest.identity();
    localMatrix.identity();
    localTailMatrix.identity();
    worldMatrix.identity();
    worldTailMatrix.identity();
}

void Bone::deSerialize(TreeVisitor& v) {
    v.attr("name", &name);
    v.attr("parent", &parentName);
    v.attr("use_connect", &useConnect);
    v.value("IKTargets", &ikTargetNames);
    v.value("decompLoc", &restLocation);
    v.value("decompQuat", &restQuat);
    v.value("decompScale", &restScale);
    v.attr("length", &length);
    restRotation = Quatf(restQuat.y, restQuat.z, restQuat.w, restQuat.x);
    rotation = restRotation;
    location = restLocation;
}

void Bone::addCurve(const RefPtr<Fcurve>& f, float weight) {
    RefPtr<CurveChannel> c(new CurveChannel());
    c->curve = f;
    c->weight = weight;
    switch (f->property()) {
        case 1:
            quatChannels[f->dataPathIndex].push_back(c);
            break;
        case 2:
            locChannels[f->dataPathIndex].push_back(c);
            break;
        default:
            break;
    }
}

void Bone::removeCurve(const RefPtr<Fcurve>& f) {
    // Quaternion component k (w, x, y, z) keeps its value in place
    // (k + 3) % 4 of quatValue (x, y, z, w).
    for (int k = 0; k < 4; ++k) {
        ChannelList& list = quatChannels[k];
        for (size_t i = 0; i < list.size();) {
            if (list[i]->curve == f) {
                quatBase[k] = quatValue[(k + 3) % 4];
                list.removeAt(i);
            } else {
                ++i;
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        ChannelList& list = locChannels[k];
        for (size_t i = 0; i < list.size();) {
            if (list[i]->curve == f) {
                locBase[k] = locValue[k];
                list.removeAt(i);
            } else {
                ++i;
            }
        }
    }
}

namespace {

float blend(ChannelList& list, float base, float dt) {
    ChannelBlend b(base);
    for (RefPtr<CurveChannel>& c : list) {
        c->age += dt;
        c->playTime += dt;
        c->fade = squaredStep(0.0f, 0.5f, c->age);
        b.add(*c);
    }
    return b.result();
}

}  // namespace

void Bone::update(float dt) {
    for (int k = 0; k < 4; ++k) quatValue[(k + 3) % 4] = blend(quatChannels[k], quatBase[k], dt);
    rotation = restRotation * Quatf(quatValue[0], quatValue[1], quatValue[2], quatValue[3]);
    for (int k = 0; k < 3; ++k) locValue[k] = blend(locChannels[k], locBase[k], dt);
    const Mat3f r = restRotation.toMat3f();
    location = restLocation + r * Vec3f(locValue[0], locValue[1], locValue[2]);
}

Armature::Armature(System* system, GLContext* context) : boneMap(17) {
    if (context) {
        program = RefPtr<UniformSet>(new UniformSet(system, context, String("bones")));
        if (!program->program) {
            program = RefPtr<UniformSet>();
        } else {
            program->addAttributeByName(String("a_vertex"), true)
                .addAttributeByName(String("a_color"), true)
                .addMat4UniformByName(String("u_viewProj"), true);
            vertexBuffer.create();
        }
    }
    if (!program) logError("Unable to load bones shader");
}

Armature::~Armature() {
    // Parents, children and IK targets refer to each other: the links go
    // first so that every bone is freed.
    for (RefPtr<Bone>& b : bones) {
        b->parent = RefPtr<Bone>();
        b->children.clear();
        b->ikTargets.clear();
    }
}

void Armature::addBone(const RefPtr<Bone>& bone) {
    boneMap.set(bone->name, bone);
    bones.push_back(bone);
    bone->parent = bone->parentName.isEmpty() ? RefPtr<Bone>() : boneMap.get(bone->parentName);
    // A bone naming itself as parent would hang below itself.
    if (bone->parent == bone) bone->parent = RefPtr<Bone>();
    if (bone->parent)
        bone->parent->children.push_back(bone);
    else
        roots.push_back(bone);
        // Growing a list of matrices copies the uninitialised spare slots of the
        // inline storage, which GCC reports; every used slot is written here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    boneMatrices.push_back(identityMatrix());
#pragma GCC diagnostic pop
}

void Armature::resolveIkTargets() {
    for (RefPtr<Bone>& b : bones) {
        if (b->ikTargetNames.isEmpty()) continue;
        Vector<String> names = b->ikTargetNames.split(',');
        for (const String& n : names) b->ikTargets.push_back(boneMap.get(n));
    }
}

void Armature::computeRest() {
    computePose(roots, Mat4f::translation(location));
    computeInverseRest(roots);
}

Bone* Armature::boneOf(const Fcurve& f) {
    const String n = f.boneName();
    return n.isEmpty() ? nullptr : boneMap.get(n).get();
}

void Armature::startAction(const RefPtr<Action>& action) {
    runningActions.push_back(action);
    for (RefPtr<Fcurve>& f : action->fcurves) {
        Bone* b = boneOf(*f);
        if (!b) continue;
        if (const char* why = f->fault()) {
            logError("Armature: curve %s[%d] of action %s skipped: %s", f->dataPath.c_str(), f->dataPathIndex,
                     action->name.c_str(), why);
            continue;
        }
        b->addCurve(f, 1.0f);
    }
}

void Armature::stopAction(const RefPtr<Action>& action) {
    for (RefPtr<Fcurve>& f : action->fcurves)
        if (Bone* b = boneOf(*f)) b->removeCurve(f);
    for (size_t i = 0; i < runningActions.size(); ++i)
        if (runningActions[i] == action) {
            runningActions.removeAt(i);
            break;
        }
}

void Armature::update(float dt) {
    for (RefPtr<Bone>& b : bones) b->update(dt);
    computePose(roots, Mat4f::translation(location));
    for (size_t i = 0; i < bones.size(); ++i)
        boneMatrices[i] = product(bones[i]->worldTailMatrix, bones[i]->inverseRest);
}

namespace {

// The bone's local, tail and world matrices and its head and tail points
// below parent. The products with the two translations are written out:
// translation(location) * rotation is the rotation with the location as its
// fourth column, times translation(0, length, 0) adds length times the
// second column to the fourth, and both world matrices share their first
// three columns (the same sums of the same products as the full matrix
// products, for finite matrices). One full product is left a bone.
void placeBone(Bone& b, const Mat4f& parent) {
    const Mat3f r = b.rotation.toMat3f();
    float* local = b.localMatrix.m;
    for (int c = 0; c < 3; ++c) {
        local[4 * c] = r.m[3 * c];
        local[4 * c + 1] = r.m[3 * c + 1];
        local[4 * c + 2] = r.m[3 * c + 2];
        local[4 * c + 3] = 0.0f;
    }
    local[12] = b.location.x;
    local[13] = b.location.y;
    local[14] = b.location.z;
    local[15] = 1.0f;
    b.localTailMatrix = b.localMatrix;
    float* tail = b.localTailMatrix.m;
    for (int row = 0; row < 4; ++row) tail[12 + row] = local[4 + row] * b.length + local[12 + row];
    b.worldMatrix = product(parent, b.localMatrix);
    const Vec4f t = parent * Vec4f(tail[12], tail[13], tail[14], tail[15]);
    b.worldTailMatrix = b.worldMatrix;
    b.worldTailMatrix.m[12] = t.x;
    b.worldTailMatrix.m[13] = t.y;
    b.worldTailMatrix.m[14] = t.z;
    b.worldTailMatrix.m[15] = t.w;
    b.head = Vec3f(b.worldMatrix.m[12], b.worldMatrix.m[13], b.worldMatrix.m[14]);
    b.tail = Vec3f(t.x, t.y, t.z);
}

}  // namespace

void Armature::computePose(const Vector<RefPtr<Bone>, 10>& list, const Mat4f& parent) {
    // A bone is placed before its children go on the stack, each with the
    // matrix it hangs from: its parent's world matrix, or parent for list.
    // The stack is empty between walks and keeps its storage.
    for (size_t i = list.size(); i-- > 0;) walk.push_back(PlacedBone{list[i].get(), &parent});
    while (!walk.empty()) {
        const PlacedBone top = walk.pop();
        Bone* b = top.bone;
        placeBone(*b, *top.above);
        for (size_t i = b->children.size(); i-- > 0;) walk.push_back(PlacedBone{b->children[i].get(), &b->worldMatrix});
    }
}

void Armature::computeInverseRest(const Vector<RefPtr<Bone>, 10>& list) {
    for (size_t i = list.size(); i-- > 0;) walk.push_back(PlacedBone{list[i].get(), nullptr});
    while (!walk.empty()) {
        Bone* b = walk.pop().bone;
        b->inverseRest = b->worldTailMatrix.inverse();
        for (size_t i = b->children.size(); i-- > 0;) walk.push_back(PlacedBone{b->children[i].get(), nullptr});
    }
}

void Armature::renderBones(RenderInfo& info) {
    GLContext* ctx = info.glContext();
    if (!program || !ctx || vertexBuffer.isEmpty() || bones.empty()) return;
    static const String kVertex("a_vertex"), kColor("a_color"), kViewProj("u_viewProj");
    lines.clear();
    for (size_t i = 0; i < bones.size(); ++i) {
        const Vec3f& c = kBonePalette[i % 7];
        lines.push_back(bones[i]->head);
        lines.push_back(c);
        lines.push_back(bones[i]->tail);
        lines.push_back(c);
    }
    vertexBuffer.bind(ctx);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(Vec3f) * lines.size()), &lines[0], GL_STREAM_DRAW);
    GLPipelineState state;
    state.setDepthTest(false);
    // Through the state, so that the context's record knows GL's width and
    // the next draw gets its own back.
    state.lineWidth = 3.0f;
    program->use();
    program->setUniform(kViewProj, info.viewProj() * Mat4f::translation(position) * Mat4f::scaling(scale));
    VertexDraw(vertexBuffer.name(), 0, 24)
        .attribute(program->findAttribute(kVertex), 3, 0)
        .attribute(program->findAttribute(kColor), 3, 12)
        .arrays(GL_LINES, 0, int(lines.size() / 2))
        .draw(ctx, vao, state, "Armature");
}
