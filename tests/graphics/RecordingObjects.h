/*
 * Test doubles for engine interfaces that write each call they receive, as a short string, into
 * one Journal that the test owns. Because every object appends to the same vector, the journal
 * ends up holding the calls of a frame in the order the engine made them. The optional
 * std::function hooks run after the entry is written, so a test can act in the middle of a frame.
 */
#pragma once
// Small graphics objects for the engine's tests: each appends what happens
// to it to a shared journal, so that a test can compare the order of a
// whole frame with one assertion.
#include <functional>
#include <string>
#include <vector>

#include "Logic/RenderCallback.h"
#include "String"
#include "Vec3f"
#include "graphics/Animatable.h"
#include "graphics/GraphicsBase.h"
#include "graphics/MeshGraphics.h"

// Entries are appended in call order. Every object stores a raw pointer to it, so the journal must
// outlive all of them.
typedef std::vector<std::string> Journal;

class RecordingObject : public GraphicsBase {
public:
    // Only z is set. x and y keep whatever the default constructor of Vec3f gives them.
    RecordingObject(Journal* j, const char* objectName, float z = 0.0f) : journal(j), objectName(objectName) {
        position.z = z;
    }

    void render(RenderInfo&) override {
        // Only this class allows a null journal. The other classes dereference theirs without a
        // check.
        if (journal) journal->push_back(objectName);
        // The hook runs after this object's name is logged, so anything the hook records appears
        // after that name.
        if (onRender) onRender();
    }
    String getName() override { return String(objectName.c_str()); }
    bool isVisible() override { return visible; }
    GraphicsInfo* getInfo() override { return &info; }
    // This ignores every argument and always reports 0.
    int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
    const Vec3f* getPosition() override { return &position; }

    Journal* journal;
    std::string objectName;
    GraphicsInfo info;
    Vec3f position;
    bool visible = true;
    std::function<void()> onRender;
};

class RecordingCallback : public RenderCallback {
public:
    RecordingCallback(Journal* j, const char* callbackName) : journal(j), callbackName(callbackName) {}

    void renderCallback(int pass, RenderInfo&) override {
        // For example, pass 2 of callback "cb" logs "cb:2".
        journal->push_back(callbackName + ":" + std::to_string(pass));
        if (onCall) onCall(pass);
    }
    void resizeCallback(RenderInfo&) override { journal->push_back(callbackName + ":resize"); }

    Journal* journal;
    std::string callbackName;
    std::function<void(int)> onCall;
};

class RecordingAnimatable : public Animatable {
public:
    RecordingAnimatable(Journal* j, const char* animName) : journal(j), animName(animName) {}

    void animate(float dt) override {
        // std::to_string prints a float with six decimals, so a dt of 0.5 logs "name:0.500000".
        journal->push_back(animName + ":" + std::to_string(dt));
        if (onAnimate) onAnimate();
    }
    String getName() override { return String(animName.c_str()); }

    Journal* journal;
    std::string animName;
    std::function<void()> onAnimate;
};

// A mesh that draws nothing and notes every prepare in the journal.
class PreparingMesh : public MeshGraphics {
public:
    explicit PreparingMesh(Journal* j) : journal(j) {}
    void render(RenderInfo&) override {}
    void prepare(GLContext*, GraphicsEngine*) override { journal->push_back("prepare"); }

    Journal* journal;
};
