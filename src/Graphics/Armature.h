#pragma once
// Armature: the skeleton of an animated character, its key-frame actions
// and the skinning matrices of the current pose.
//
// A shape file (see ActionShape::loadShape) gives the bones in their rest
// pose (head location and rotation in the parent's head frame, a length
// along the bone's own y axis), actions made of curves of key frames at ten
// frames a second, and the meshes. Starting an action attaches each curve
// to the bone component its data path names; every update advances the
// attached curves on their looping timelines, blends the curves of one
// component by weight (a new curve fades in over half a second), composes
// the offsets with the rest transform, walks the bone tree and writes one
// skinning matrix per bone: identity at rest.
#include "HashMap"
#include "Mat4f"
#include "Quatf"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vec4f"
#include "Vector"
#include "gl/GLBuffer.h"
#include "gl/GLVertexArray.h"
#include "gl/UniformSet.h"

class Action;
class GLContext;
class MeshGraphics;
class RenderInfo;
class ShaderProgram;
class System;
class TreeVisitor;

// Seconds per key frame.
const float kArmatureFrameTime = 0.1f;

struct KeyFrame {
    float amp = 0.0f;
    // The key's frame counted from 0 (the file counts from 1).
    float x = 0.0f;
    float y = 0.0f;
    float time() const { return x * kArmatureFrameTime; }
    void deSerialize(TreeVisitor& v);
};

class Fcurve {
public:
    String dataPath;
    int dataPathIndex = 0;
    Action* action = nullptr;
    Vector<RefPtr<KeyFrame>, 10> keyFrames;

    void deSerialize(TreeVisitor& v);
    // The bone name between the first two "&quot;" of the data path, empty
    // when the path has none.
    String boneName() const;
    // 1 for a rotation curve, 2 for a location curve, 0 for anything else.
    int property() const;
    // Why the curve cannot be attached (no key, a last key not after time
    // 0, a component index outside its property's range), or null.
    const char* fault() const;
};

class Action {
public:
    String name;
    String type;
    Vector<RefPtr<Fcurve>, 10> fcurves;

    void deSerialize(TreeVisitor& v);
};

// One curve attached to one bone component.
struct CurveChannel {
    RefPtr<Fcurve> curve;
    float fade = 0.0f;
    float weight = 1.0f;
    float playTime = 0.0f;
    float age = 0.0f;
    // Where the last evaluation's key search stopped, and its play time.
    size_t cursor = 0;
    float cursorTime = 0.0f;
    // What the last search read of the curve segment (the curve's
    // period, the times and values of the keys before and at the cursor),
    // and the curve it read them from. While the play time stays within
    // the period, at or after cursorTime and at or before the key at the
    // cursor, the search would stop at the same key: evaluation then reads
    // these and not the curve's keys. Like the cursor, this takes the keys
    // of a curve as fixed while a channel plays it.
    float segmentPeriod = 0.0f;
    RefPtr<Fcurve> segmentCurve;
    float segmentStart = 0.0f;
    float segmentEnd = 0.0f;
    float segmentFrom = 0.0f;
    float segmentTo = 0.0f;
    // The segment is one key (a curve of one key): its value throughout.
    bool segmentOneKey = false;

    // The curve's value at playTime, wrapping playTime into the curve's
    // period first.
    float evaluate();

private:
    // evaluate with a search of the curve's keys.
    float evaluateFromKeys();
};

// Weighted sum of the channels of one component.
struct ChannelBlend {
    float fallback = 0.0f;
    float weightSum = 0.0f;
    float valueSum = 0.0f;

    explicit ChannelBlend(float base) : fallback(base) {}
    void add(CurveChannel& c);
    float result() const;
};

typedef Vector<RefPtr<CurveChannel>, 10> ChannelList;

class Bone {
public:
    Bone();

    RefPtr<Bone> parent;
    Vector<RefPtr<Bone>, 10> children;
    String name;
    String parentName;
    String ikTargetNames;
    bool useConnect = false;
    Vector<RefPtr<Bone>, 10> ikTargets;
    Mat4f inverseRest;
    Vec3f restLocation{0.0f, 0.0f, 0.0f};
    Vec3f restScale{0.0f, 0.0f, 0.0f};
    // w, x, y, z as written.
    Vec4f restQuat{0.0f, 0.0f, 0.0f, 0.0f};
    Quatf restRotation{0.0f, 0.0f, 0.0f, 0.0f};
    float length = 0.0f;
    Mat4f localMatrix, localTailMatrix, worldMatrix, worldTailMatrix;
    Vec3f head{0.0f, 0.0f, 0.0f};
    Vec3f tail{0.0f, 0.0f, 0.0f};
    Quatf rotation{0.0f, 0.0f, 0.0f, 0.0f};
    Vec3f location{0.0f, 0.0f, 0.0f};
    // Components w, x, y, z.
    ChannelList quatChannels[4];
    // x, y, z, w (the quaternion's own order).
    float quatValue[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // w, x, y, z.
    float quatBase[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    ChannelList locChannels[3];
    float locValue[3] = {0.0f, 0.0f, 0.0f};
    float locBase[3] = {0.0f, 0.0f, 0.0f};

    void deSerialize(TreeVisitor& v);
    void addCurve(const RefPtr<Fcurve>& f, float weight);
    // Detaches every channel of f, freezing its component where it stands.
    void removeCurve(const RefPtr<Fcurve>& f);
    void update(float dt);
};

class Armature {
public:
    // Fetches the debug program "bones"; without it the bones are never
    // drawn (logged once).
    Armature(System* system, GLContext* context);
    ~Armature();
    Armature(const Armature&) = delete;
    Armature& operator=(const Armature&) = delete;

    // The bone matrices the skinning shaders take (u_bones[64]).
    static constexpr size_t kMaxBones = 64;

    void addBone(const RefPtr<Bone>& bone);
    // Resolves every bone's "IKTargets" names.
    void resolveIkTargets();
    // Rest pose and its inverses; boneMatrices stay identities.
    void computeRest();
    // Attaches the action's curves; a curve that cannot be evaluated is
    // skipped with a log line.
    void startAction(const RefPtr<Action>& action);
    void stopAction(const RefPtr<Action>& action);
    void update(float dt);
    // Both walk the trees below list without recursion, however deep the
    // chain of bones: an explicit stack of bones whose parent is placed.
    void computePose(const Vector<RefPtr<Bone>, 10>& list, const Mat4f& parent);
    void computeInverseRest(const Vector<RefPtr<Bone>, 10>& list);
    // Debug lines, head to tail, one colour per bone.
    void renderBones(RenderInfo& info);
    bool hasProgram() const { return program != nullptr; }

    Vector<RefPtr<Bone>, 10> roots;
    HashMap<String, RefPtr<Bone>> boneMap;
    Vector<RefPtr<Bone>, 10> bones;
    Vector<Mat4f> boneMatrices;
    // The walk's stack, kept between frames so that a frame allocates
    // nothing: each bone with the matrix it hangs from.
    struct PlacedBone {
        Bone* bone;
        const Mat4f* above;
    };
    Vector<PlacedBone, 16> walk;
    Vec3f location{0.0f, 0.0f, 0.0f};
    Vec3f scale{1.0f, 1.0f, 1.0f};
    RefPtr<UniformSet> program;
    GLVertexBuffer vertexBuffer;
    GLVertexArray vao;
    Vector<RefPtr<Action>, 10> runningActions;
    Vec3f position{0.0f, 0.0f, 0.0f};
    // The debug line list, kept between draws.
    Vector<Vec3f> lines;

private:
    Bone* boneOf(const Fcurve& f);
};

// A rigid mesh riding on one bone.
struct MeshSlave {
    RefPtr<MeshGraphics> mesh;
    String bone;
    String meshName;
};
