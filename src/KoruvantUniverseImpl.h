#pragma once
// KoruvantUniverseImpl: the benchmark's application core. It owns the
// System, the GL context, the audio back end, the settings store, the
// interface's graphics and logic engines ("UI"), the sound engine, the
// three scene loaders of the interface, an FxBuffer and, while one exists,
// the level (KoruvantWorld).
//
// The interface and the level never call each other: each has its message
// board, and only the universe crosses between them, with the handlers
// below. Interface-board registrations live in uiTokens for the universe's
// life; level-board ones in worldTokens for the level's.
#include "FrameClock.h"
#include "KoruvantUniverse.h"
#include "RefPtr"
#include "RunRecord.h"
#include "ScoreSubmission.h"
#include "ScoreValue.h"
#include "String"
#include "Vector"
#include "graphics/RenderInfo.h"

class AudioSystem;
class FxBuffer;
class GLStateImpl;
class GraphicsBase;
class GraphicsEngine;
class KoruvantServer;
class KoruvantWorld;
class LogicBase;
class LogicEngine;
class MessageBoard;
class MessageValue;
class SoundBase;
class SoundEngine;
class SystemHttpClient;
class SystemSettings;
class Texture;
struct Message;
template <class T>
class EngineObjectLoader;

class KoruvantUniverseImpl : public KoruvantUniverse, public ISubmissionHost {
public:
    // --- Construction and the frame (KoruvantUniverseImpl.cpp) ---

    // The largest time step update takes; longer ones are clamped.
    static constexpr float kMaxStep = 10.0f;
    // Time runs this much faster under "clk:fast".
    static constexpr float kFastFactor = 8.0f;

    explicit KoruvantUniverseImpl(System* system);
    ~KoruvantUniverseImpl() override;
    KoruvantUniverseImpl(const KoruvantUniverseImpl&) = delete;
    KoruvantUniverseImpl& operator=(const KoruvantUniverseImpl&) = delete;

    void loadInterface(const char* packagePath) override;
    void loadWorld(const char* packagePath) override;
    void update(float dt) override;
    void resize(int width, int height, float scale) override;
    void render() override;
    void reportFrameDrops(int count) override;
    void touch(int phase, int value, int touchId, float x, float y) override;
    void key(bool up, const char* name) override;
    void postEvent(const char* text, bool toWorld) override;
    void setResultListener(ResultListener listener) override { resultListener = listener; }
    void setLevelListener(LevelListener listener) override { levelListener = listener; }
    double steppedSeconds() const override { return stepped; }

    MessageBoard* uiBoard();

    // --- The level and the boards (KoruvantUniverseBoards.cpp) ---

    // The level: a new one replaces the old (whose GL objects stay cached);
    // unloadWorld removes it and releases the GL objects of "world".
    void createWorld();
    void unloadWorld();
    // The interface's message of that name is posted on the level's board
    // with its value, while a level exists.
    void forwardEvent(const char* name);
    // Posts name without a value on the interface's board.
    void postToInterface(const char* name) override;

    // --- The run (KoruvantUniverseRun.cpp) ---

    // The run's record, its entries stamped with the frame's clocks.
    void addTrace(const char* name, const String& value);
    void traceResize(bool withDirty);
    void resetRunTrace();
    void startRun();
    void stopRun();
    RunStamp now() const;
    // The stored scores and settings the interface shows.
    void publishSetting(const char* key);
    void storeSetting(const char* key, const String& value) override;
    // Records the submission of a score in the run trace, cuts a long trace
    // (RunRecord::cutLongTrace) and sends the signed result to the score
    // server.
    void submitScore(int score);
    // Pages of the score server in the user's browser.
    void openOnWeb(const String& submitId);
    void openDevicePage(const String& deviceId);

    // The engines and services.
    System* system;
    GLStateImpl* glContext = nullptr;
    RefPtr<AudioSystem> audio;
    KoruvantServer* server = nullptr;
    RefPtr<SystemSettings> settings;
    GraphicsEngine* uiGraphics = nullptr;
    LogicEngine* uiLogic = nullptr;
    SoundEngine* soundEngine = nullptr;
    EngineObjectLoader<GraphicsBase>* graphicsLoader = nullptr;
    EngineObjectLoader<SoundBase>* soundLoader = nullptr;
    EngineObjectLoader<LogicBase>* logicLoader = nullptr;
    KoruvantWorld* world = nullptr;
    FxBuffer* fxBuffer = nullptr;
    RefPtr<Texture> outlineTexture;
    RenderInfo uiRenderInfo;
    Vector<RefPtr<Token>, 10> uiTokens;
    Vector<RefPtr<Token>, 10> worldTokens;

    // The frame's clocks and the level's switches.
    float smoothedDt = 0.0f;
    // What steppedSeconds() gives.
    double stepped = 0.0;
    bool fxEnabled = false;
    bool clockEnabled = true;
    bool fastClock = false;
    bool invincible = false;
    // The level's dashboard posts its game over again with every report of
    // dropped frames that follows; the voice line speaks once per level.
    bool gameOverSpoken = false;
    FrameClock frames;
    float relativeSpeed = 0.0f;
    // A touch is placed on the screen the last resize gave; none came yet.
    bool screenKnown = false;
    String requestedLevel;
    // The sub-level that a level made at a skip starts at ("level-500" is
    // 500), until its script posts a sub-level; 0 otherwise. Its setup may
    // take seconds while its dial shows this sub-level: a game over then
    // scores it.
    int32_t loadingLevel = 0;
    // The time a level takes to be made is not played. The update that
    // makes it measured the frame of the level before it (seconds when that
    // level is heavy): the new level is not stepped by it. The next update
    // measured the old level's unloading and the new one's loading; the
    // update after the frame that first drew it measured that drawing,
    // which makes its shaders, textures and meshes (seconds on a software
    // renderer). Each of them steps no time, and the frames the host saw
    // dropped in those frames are not the level's.
    // levelsMade: levels made so far; loadStepNext: the next update's step
    // measured the making; levelUndrawn: a level made and not drawn yet;
    // levelFirstDrawn: the frame's render drew it for the first time.
    unsigned levelsMade = 0;
    bool loadStepNext = false;
    bool levelUndrawn = false;
    bool levelFirstDrawn = false;
    // Events posted for the level before one existed; the next level made
    // receives them after its own first messages.
    Vector<String> pendingWorldEvents;

    // The run: its trace, its header of traced values and the frames
    // dropped in each sub-level.
    RunRecord run;

private:
    typedef void (KoruvantUniverseImpl::*Handler)(const Message*);

    // --- The boards (KoruvantUniverseBoards.cpp) ---
    void observeUi(const char* name, Handler handler);
    void observeWorld(const char* name, Handler handler);
    // Posts on the interface's board a copy of the message's value.
    void postToUi(const char* name, const MessageValue& value);
    void postToUi(const char* name);
    void postTextToUi(const char* name, const String& text);

    // Interface board: the level and the interface's effects.
    void onLoadGame(const Message*);
    void onReloadGame(const Message*);
    void onDebugGameOver(const Message*);
    void onRelativeSpeed(const Message* m);
    void onFxEnabled(const Message* m);
    void onForward(const Message* m);

    // Level board.
    void onLevelRelay(const Message* m);
    void onLevelInvincible(const Message* m);
    void onClockFast(const Message*);
    void onClockNormal(const Message*);
    void onEnableClock(const Message* m);
    void onResetToLevel(const Message*);
    void onRequestGotoLevel(const Message* m);
    void onLevelRun(const Message* m);
    void onLevelGameOver(const Message*);
    void onLevelComplete(const Message*);

    // --- The run (KoruvantUniverseRun.cpp) ---
    // Opens url in the browser when it is an http or https address.
    void openWebAddress(const String& url);
    // The string-table pattern of key with its "%s" replaced by the
    // percent-encoded id.
    String serverPage(const char* key, const String& id);

    // Interface board: the run's messages.
    void onStartRunning(const Message*);
    void onStopRunning(const Message*);
    void onFrameDrops(const Message* m);
    void onGameLevel(const Message* m);
    void onUiGameOver(const Message*);
    void onSubmit(const Message* m);
    void onOpenOnWeb(const Message*);
    void onTrace(const Message* m);
    void onResult(const Message* m);
    void onOpenUrl(const Message* m);
    void onOpenDevice(const Message* m);

    RefPtr<SystemHttpClient> http;
    ResultListener resultListener;
    LevelListener levelListener;
};
