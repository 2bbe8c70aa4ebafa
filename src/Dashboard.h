#pragma once
// Dashboard: the heads-up display of a benchmark run, a screen-space object
// of the level's graphics engine. Over the scene it draws the main dial
// (frame-rate ring and digits, level digits, validity mark, heart or star,
// health bar), the instrumentation meters, the GL feature icons with the
// feature info box, the playback bar and, at the end, the game-over image,
// all cut from one atlas.
//
// It observes no messages: its logic twin (DashboardLogic) drives it through
// the operations below. It keeps a small state machine of its own:
//   0 hidden, 1 waiting, 2 logo, 3 fading in, 4 running,
//   5 game over fading in, 6 game over.
// Generated geometry (ring, health bar, digit glyphs, feature box frame,
// game-over quad, components) is rebuilt only when the screen size changes;
// per frame only the ring's and the health bar's vertex opacities are
// written and uploaded again.
#include <cstdint>
#include <functional>

#include "DashLogo.h"
#include "DashNinePatch.h"
#include "DashPlayer.h"
#include "DashQuad.h"
#include "HashMap"
#include "Logic/RenderCallback.h"
#include "QuadBatch.h"
#include "QuadShader.h"
#include "RefPtr"
#include "String"
#include "TransformTrack.h"
#include "Vec2f"
#include "Vec3f"
#include "Vector"
#include "gl/Texture.h"
#include "graphics/Animatable.h"
#include "graphics/GraphicsInfo.h"
#include "graphics/GraphicsObject.h"

class DashboardInfoBox;
class TreeBuilder;

class Dashboard : public AnimatedGraphicsObject, public RenderCallback {
public:
    // Eases one opacity towards 1 (on) or 0 (off), fastest half way.
    struct Fader {
        bool on = true;
        float value = 0.0f;
        float speed = 3.0f;
        void step(float dt);
    };

    // The per-level durations of a replayed level script: one record per
    // major level, one entry per stage, with the logic-clock times at which
    // the stage began and ended.
    struct LevelEntry {
        int32_t major = -1;
        int32_t minor = -1;
        int32_t index = 0;
        double start = 0.0;
        double end = 0.0;
    };
    struct LevelRecord {
        Vector<LevelEntry, 10> entries;
    };
    typedef Vector<LevelRecord, 10> LevelReport;

    typedef std::function<double()> ClockFn;

    Dashboard();
    ~Dashboard() override;
    Dashboard(const Dashboard&) = delete;
    Dashboard& operator=(const Dashboard&) = delete;

    // GraphicsBase
    void render(RenderInfo& info) override;
    // Reads the element and its components, registers with the engine and
    // makes the instrument batches. Without a GL context only the memory
    // side is made (nothing is loaded or uploaded). Always 0.
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;

    // RenderCallback: pass 0 counts the frame's lights and lays the HUD out
    // when the screen size changed.
    void renderCallback(int pass, RenderInfo& info) override;
    // Animatable: clocks, state machine, faders, meters, scale blend.
    void animate(float dt) override;

    void serialize(TreeBuilder& builder);
    // The attributes (and the level analysis they ask for). Always 0.
    int deSerialize(TreeVisitor& visitor);

    // Operations of the logic twin.
    void fadeIn();
    void gameOver();
    bool isRunning() const { return state > 2; }
    void setFramerate(float fps);
    void setHealth(float h);
    void setLevel(int value);
    int getLevel() const { return level; }
    // The first sub-level of the level a reload was asked to start at,
    // shown until the level script posts its own: a level's setup (the
    // planet's generation, the camp's) posts none for seconds, and a fresh
    // dashboard's 0 would read "0-0". The playback bar skips from it; the
    // progress meter waits for the script's level. Only a dashboard that has
    // no level yet takes it, and only a value above 0.
    void presetLevel(int value);
    void setVulnerable(bool v);
    bool isVulnerable() const { return vulnerable; }
    void setTampered(bool t);
    void setScreenShotMode(bool on) { screenShotMode = on; }
    bool isScreenShotMode() const { return screenShotMode; }
    void setClock(const ClockFn& fn) { levelClock = fn; }
    void toggleScale();
    void handleTouch(int phase, const DashPlayer::ActionFn& onAction, float x, float y);
    void showMessage(const String& text);
    void addBloomUse();
    void removeBloomUse();

    // The layout for a screen of width x height pixels (memory side; the
    // render callback uploads after it).
    void layout(RenderInfo& info);
    // Steps of the instruments, public so that they can be driven alone.
    void stepRing(float dt);
    void stepHealth(float dt);
    void updateMeters(float dt, int drawCalls, int primitives);
    // The frame-rate digits' measurement of one rendered frame.
    void measureFramerate();
    // The progress meter's values for this frame: progress is updated,
    // pulse and resetFade (the fade of the previous level's full bar) are
    // returned.
    void stepProgress(float& pulse, float& resetFade);
    // The validity mark's blend: 0 clean, 1 tampered.
    float validityBlend() const;
    // E: the heart/star cross-fade since the last setVulnerable.
    float vulnerableBlend() const;
    // The heart's size at the current free time.
    float heartPulse() const;
    // The glyph of a level digit slot (0 minor, 1 separator, 2 major) of a
    // level value; a value below 0 reads as 0.
    static int levelGlyph(int value, int slot);
    // The glyphs of the frame-rate digit slots (tens, ones, point, tenths).
    static void rateGlyphs(float rate, int glyphs[4]);
    // One glyph draw of the digits: which glyph, where, how opaque.
    struct GlyphDraw {
        int glyph;
        Vec2f position;
        float alpha;
    };
    // The draws of the level digits and of the frame-rate digits at the
    // current clock, in drawing order (a changed digit cross-fades: the new
    // glyph, then the old one); the count, at most 6.
    int levelDigitDraws(GlyphDraw out[6]) const;
    int rateDigitDraws(GlyphDraw out[6]) const;

    System* system = nullptr;
    GLContext* glContext = nullptr;
    GraphicsEngine* engine = nullptr;
    Vector<RefPtr<Token>, 10> registrations;
    String textureName;
    Vec2f textureSize;
    Vec2f dashSize;
    float margin = 0.0f;
    Vec2f hudOffset;
    float opacity = 0.0f;
    float currentOpacity = 0.0f;
    float dialFade = 1.0f;
    float gameOverHeight = 0.1f;
    float gameOverOpacity = 0.0f;
    float gameOverPulseTime = 0.0f;
    float featureBoxHeight = 0.0f;
    Vec2f masterScales = Vec2f(1.0f, 1.4f);
    int32_t scaleIndex = 0;
    double lastToggleTime = 0.0;
    double toggleDuration = 0.35;
    bool showMainDial = false, showInstrumentation = false, showOpenGLFeatures = false, showLogo = false,
         showPlayer = false;
    String infoBoxName;
    DashboardInfoBox* infoBox = nullptr;
    String levelsFile;
    String levelsInit;
    // False when the analysis of the levels file ran out of steps before
    // the script reached a game over: a run of it would never end.
    bool scriptEnds = true;
    int32_t state = 0;
    float timeInState = 0.0f;
    float holdTime = 0.5f;
    float fadeDuration = 2.0f;
    double clock = 0.0;
    float freeTime = 0.0f;
    float fadeTime = 0.3f;
    bool vulnerable = false, tampered = false, screenShotMode = false;
    double vulnerableChangeTime = -1.0;
    float tamperTime;
    float health = 1.0f;
    float shownFramerate = 60.0f;
    int32_t level = 0, previousLevel = 0;
    // The level is a preset one: the script has not posted a level yet.
    bool levelPreset = false;
    float levelChangeTime = 0.0f;
    ClockFn levelClock;
    double levelStartClock = 0.0;
    LevelReport levelReport;
    float logoStartTime = 0.0f;
    int32_t frameCounter = 0;
    float framerateSampleStart = -1.0f;
    int32_t layoutWidth = 0, layoutHeight = 0;
    // Width / height of the last layout.
    float aspectRatio = 1.0f;
    int32_t lightCount = 0;
    HashMap<String, RefPtr<DashQuad>> quads;
    HashMap<String, RefPtr<Fader>> faders;
    HashMap<String, RefPtr<DashNinePatch>> ninePatches;
    RefPtr<DashLogo> logo;
    RefPtr<DashPlayer> player;
    RefPtr<QuadShader> shader, fadedShader, digitShader;
    RefPtr<Texture> texture, gameOverTexture;

    // Instruments.
    RefPtr<QuadBatch> ringBatch;
    Vector<Fader, 16> ringFaders;
    RefPtr<QuadBatch> healthBatch;
    Vector<Fader, 10> healthFaders;
    RefPtr<QuadBatch> digitBatch;
    Vec2f levelDigitSize, levelDigitPos, levelDigitAdvance;
    Vec2f rateDigitSize, rateDigitPos, rateDigitAdvance;
    float shownDigits = 60.0f, previousDigits = 60.0f;
    float digitChangeTime = 0.0f;
    int32_t digitChangeCount = 0;
    Vec3f rateColor = Vec3f(0.7f, 0.7f, 0.55f);
    Vec3f levelColor = Vec3f(1.0f, 1.0f, 0.88f);
    float geoValue = 0.0f, batchValue = 0.0f, lightsValue = 0.0f;
    double progress = 0.0;
    double lastProgress = -1.0, progressResetTime = -1.0;
    RefPtr<QuadBatch> frameBatch;
    RefPtr<QuadBatch> gameOverBatch;
    RefPtr<TransformTrack> starTrack;

    // The components the dashboard draws, looked up once after reading
    // (empty for a name the document lacks, which is logged once).
    enum Component {
        kMainDial,
        kRunClean,
        kRunTampered,
        kHeart,
        kStar,
        kInstrumentation,
        kGeoMeter,
        kBatchMeter,
        kLightsMeter,
        kProgressMeter,
        kReflections,
        kShadows,
        kBloom,
        kComponentCount
    };
    static const char* const kComponentNames[kComponentCount];
    RefPtr<DashQuad> parts[kComponentCount];
    // The faders of the feature icons (reflections, shadows, bloom), or
    // null.
    Fader* featureFaders[3] = {nullptr, nullptr, nullptr};

private:
    void readChildren(TreeVisitor& visitor, bool flag);
    void findComponents();
    void analyzeLevels();
    void advanceState(float step);
    void layoutRing();
    void layoutHealth();
    void layoutDigits();
    void layoutGameOver(int width, int height);
    void layoutFrame();
    RefPtr<QuadBatch> makeBatch(const char* what, int floats, int vertices, int indices,
                                const RefPtr<QuadShader>& program, const RefPtr<Texture>& image);
    void drawMainDial(RenderInfo& info);
    void drawInstrumentation(RenderInfo& info);
    void drawGlyph(RenderInfo& info, int glyph, const Vec2f& p, const Vec2f& size, const Vec3f& colour, float alpha);
    void drawPart(RenderInfo& info, Component c, float alpha);
    void drawBar(RenderInfo& info, Component c, const Vec2f& size, float alpha);
};
