#pragma once
// OutlineAnimation: traces the outline of a framed panel as a pen would,
// and can run a bright spot (the sparkle) along it. The path is made of the
// border pieces of a QuadGraphics whose names begin with a prefix
// ("segmentPrefix" = "graphics:prefix"), ordered by their place along the
// border (outlineIndex). On "rxShow" the pieces are traced one after the
// other, each piece's "fxValue" falling from 1 to 0 while the pen passes
// and the sparkle quad following the pen; "rxHide" puts every "fxValue"
// back to 1; "rxSparkle" runs only the sparkle. A run lasts "duration"
// seconds, shared among the pieces by their lengths.
//
// Everything is written through variable accessors: each piece's
// "fxValue" and the sparkle quad's "offsetX", "offsetY" and "opacity".
#include <functional>

#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vector"

#include "Logic/LogicBase.h"
#include "Logic/MessageBoard.h"
#include "Logic/Timer.h"
#include "core/Variable.h"
#include "graphics/QuadGraphics.h"

class OutlineAnimation : public LogicBase {
public:
    struct Segment {
        Segment() = default;
        Segment(const ScreenLayout* quadLayout, float lineOffset);

        int kind = 2;  // 0 vertical edge, 1 horizontal edge, 2 corner
        const ScreenLayout* layout = nullptr;
        // Keeps the piece alive while the segment points at its layout.
        RefPtr<QuadGraphics::Quad> holder;
        std::function<Vec2f(const Vec2f& pos, const Vec2f& size, float t)> path;
        bool inverted = false;
        float length = 0.0f;
        float timeShare = 0.0f;
        RefPtr<VariableAccessor> fxValue;
    };

    OutlineAnimation() = default;
    ~OutlineAnimation() override;
    OutlineAnimation(const OutlineAnimation&) = delete;
    OutlineAnimation& operator=(const OutlineAnimation&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& v,
                    bool loadOnly) override;
    void lateUpdate() override {}

    void show();
    void hide();
    void sparkle();
    void onShowProgress(float p);
    void onShowDone();
    void onSparkleProgress(float p);
    void onSparkleDone();

    String name;
    Vector<RefPtr<Token>, 10> tokens;
    float duration = 1.0f;
    float lineOffset = 0.0f;
    bool ccw = false;
    RefPtr<Timer> showTimer;
    RefPtr<Timer> sparkleTimer;
    QuadGraphics* quadGraphics = nullptr;
    RefPtr<VariableAccessor> sparkleX;
    RefPtr<VariableAccessor> sparkleY;
    RefPtr<VariableAccessor> sparkleOpacity;
    int current = -1;
    Vector<Segment, 10> segments;

private:
    // Starts segment `current` on timer, or ends the run past the last one.
    void startSegment(Timer& timer);
    void step(float p);
    void writeSparkleOpacity(float value);
    // The quad's laid-out rectangle; (0, 0) for both when it has none.
    void rectOf(const Segment& s, Vec2f& pos, Vec2f& size);
};
