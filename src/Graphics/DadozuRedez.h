#pragma once
// DadozuRedez: the night sky of the first levels. One object draws the whole
// sky: a field of point stars, a coloured sky dome, supernovae, deep-sky
// objects, twinkling stars, a moon that can rise and, last, an expanding
// shell of stars in front of a procedural nebula. What is shown is chosen by
// a level (ten, switched by its logic twin DadozuRedezLogic through
// messages); each switch may start a fade on the sky's own clock.
//
// XML (element "DadozuRedez"): "name", "nrOfStars" (65536),
// "nrOfTwinklingStars" (10), "moonGlowColor" (0 0 0), "position" (0 0 0).
//
// initialize builds the dome, the deep-sky meshes ("astro.xml"), the moon
// ("moon.xml"), the twinkling stars and the space sphere; every resize
// builds the three star systems anew (the first resize makes them; nothing
// is drawn before).
#include <cstdint>

#include "Logic/RenderCallback.h"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"
#include "graphics/Animatable.h"
#include "graphics/GraphicsInfo.h"
#include "graphics/GraphicsObject.h"
#include "graphics/IDeferredRenderer.h"
#include "graphics/IGlareObstructor.h"
#include "graphics/IGlareRenderer.h"

class AstroMeshes;
class Moon;
class SkySphere;
class SpaceSphere;
class StarParticleSystem;
class TreeBuilder;
class TwinklingStars;

// The star generator's own random source: the minimal-standard linear
// congruential generator x <- 48271 x mod (2^31 - 1), normal draws by
// Marsaglia's polar method (each with its own spare) and an integer draw
// over {0, 1, 2}. Written out here so that sizes, distances and colours are
// the same with every standard library.
class StarRandom {
public:
    explicit StarRandom(uint32_t seed = 1) : state(seed) {}

    uint32_t next() {
        state = uint32_t(uint64_t(state) * 48271u % 2147483647u);
        return state;
    }

    class Normal {
    public:
        Normal(float mean, float deviation) : mean(mean), deviation(deviation) {}
        float operator()(StarRandom& g);

    private:
        float mean;
        float deviation;
        float spare = 0.0f;
        bool hasSpare = false;
    };

    // 0, 1 or 2, evenly.
    int threeWay();

private:
    // (x - 1) 2^-31 2 - 1 in single precision: [-1, 1).
    float signedUnit();

    uint32_t state;
};

class DadozuRedez : public AnimatedGraphicsObject,
                    public RenderCallback,
                    public IGlareRenderer,
                    public IGlareObstructor,
                    public IDeferredRenderer {
public:
    enum Level {
        Nothing = 0,
        FewStars = 1,
        SomeStars = 2,
        Stars = 3,
        StarsWithSkybox = 4,
        Supernovae = 5,
        DeepSky = 6,
        Twinkling = 7,
        PrimordialDarkness = 8,
        StarSpheres = 9
    };
    static const char* const kLevelNames[10];
    // The level of that exact name, or -1.
    static int levelByName(const String& name);

    DadozuRedez();
    ~DadozuRedez() override;
    DadozuRedez(const DadozuRedez&) = delete;
    DadozuRedez& operator=(const DadozuRedez&) = delete;

    void render(RenderInfo& info) override { renderSky(info, false); }
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    void renderDeferredChannel(RenderInfo& info, int channel) override;
    void renderDeferred(RenderInfo& info) override;
    void renderGlare(RenderInfo& info) override { renderSky(info, true); }
    void setGlareColor(const Vec3f& color) override { glareColor = color; }
    const Vec3f* getGlareColor() override { return &glareColor; }
    // Draws the risen moon without glare.
    void renderObstructor(RenderInfo& info) override;
    void animate(float dt) override;
    void serialize(TreeBuilder& builder);
    void deSerialize(TreeVisitor& visitor);
    void resizeCallback(RenderInfo& info) override;
    // Pass 0 sets the frame's ambient colour by the level, or the colour
    // set with setAmbient.
    void renderCallback(int pass, RenderInfo& info) override;

    void setLevel(Level level);
    // A fixed ambient colour in place of the level's (a darker night over
    // the terrain), until clearAmbient hands it back to the level.
    void setAmbient(const Vec3f& colour) {
        ambientOverride = colour;
        ambientSet = true;
    }
    void clearAmbient() { ambientSet = false; }
    // Day over the terrain: the daylight dome fades in (on) or out (off)
    // over 2 s behind whatever the level shows.
    void setDaylight(bool on);
    // The daylight dome's current strength, 0 (none) to 1.
    float daylightShown() const;
    void moonrise(float azimuth, float from, float to, float speed);
    // Fills the system's eight octant buckets with count stars and uploads
    // them.
    void generateStars(RefPtr<StarParticleSystem>& system, int count, bool supernova, float sizeMean,
                       float sizeDeviation, float distanceMean, float distanceDeviation);

    float starBrightness = 1.0f;
    Vec3f moonGlowColor{0.0f, 0.0f, 0.0f};
    RefPtr<AstroMeshes> astro;
    RefPtr<SkySphere> skySphere;
    RefPtr<SkySphere> daySphere;
    RefPtr<TwinklingStars> twinklingStars;
    RefPtr<Moon> moon;
    RefPtr<StarParticleSystem> stars;
    RefPtr<StarParticleSystem> supernovae;
    RefPtr<StarParticleSystem> starSpheres;
    RefPtr<SpaceSphere> spaceSphere;
    int level = Nothing;
    float fade = 0.0f;
    float fadeFrom = 0.0f;
    float fadeTo = 0.0f;
    float fadeStart = 0.0f;
    float fadeDuration = 2.0f;
    System* system = nullptr;
    GLContext* glContext = nullptr;
    Vec3f glareColor{0.0f, 0.0f, 0.0f};
    float starSizeScale = 1.0f;
    bool ready = false;
    int nrOfStars = 65536;
    static constexpr int kMaxStars = 1 << 18;
    int nrOfTwinklingStars = 10;
    Vector<RefPtr<Token>> tokens;
    // Written by "dadozuredez:culling"; no drawing step reads it.
    bool culling = false;
    float clock = 0.0f;
    float starDistance = 380.0f;
    int previousLevel = Nothing;
    GraphicsEngine* engine = nullptr;
    Vec3f ambientOverride{0.0f, 0.0f, 0.0f};
    bool ambientSet = false;
    // The daylight fade on the sky's clock: from daylightFrom at
    // daylightStart to daylightTo 2 s later.
    float daylightFrom = 0.0f;
    float daylightTo = 0.0f;
    float daylightStart = 0.0f;

private:
    void renderSky(RenderInfo& info, bool glare);
    void renderLevel(RenderInfo& info, int shownLevel, bool glare, float alpha);
    bool moonShown() const;
};
