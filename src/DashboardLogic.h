#pragma once
// DashboardLogic: the level's logic twin of the Dashboard. It adds up the
// frames the host reports as dropped and ends the run with "game:gameover"
// when the total reaches "gameoverLimit"; it turns the playback bar's
// actions into messages that freeze, speed up, restart or skip the level;
// it keeps the run's validity flag ("game:tampered"); and it forwards the
// level's status messages (frame rate, level, fade-in, info lines, bloom
// use) to the Dashboard, with the level a reload was asked to start at
// ("game:goto-level") for the dial to show until the script posts one.
// Everything happens inside its message observers.
#include <cstdint>

#include "RefPtr"
#include "String"
#include "Vector"

#include "DashPlayer.h"
#include "graphics/GraphicsLogic.h"

class Dashboard;
class MessageBoard;
struct Message;

class DashboardLogic : public GraphicsLogic {
public:
    DashboardLogic();

    // Reads the element, finds and prepares the Dashboard and subscribes.
    // -1 (logged) when "graphics" names no Dashboard.
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;

    // Counts n dropped frames while the dashboard runs (never in screenshot
    // mode); true when the total has reached the limit.
    bool addFrameDrops(int n);
    void setVulnerable(bool vulnerable);
    void setTampered(bool tampered);
    void enableClock(LogicEngine* logic, bool enabled);
    // A playback-bar action with the level it targets.
    void onAction(const String& action, int level);

    // The Dashboard's name (attribute "graphics").
    String graphics;
    Dashboard* dashboard = nullptr;
    int32_t drops = 0;
    int32_t gameoverLimit = 1000;
    MessageBoard* board = nullptr;
    LogicEngine* engine = nullptr;
    bool clockEnabled = true;
    bool savedClock = true;

private:
    void postInt(const char* message, int value);
    void postGameOver();
    void onGotoLevel(const Message* m);
    void onInvincible(const Message* m);
    void onTouch(const Message* m);
    void onFrameDrops(const Message* m);
    void onKill();
    void onFramerate(const Message* m);
    void onGameLevel(const Message* m);
    void onShowMessage(const Message* m);

    // The action handler handed to the dashboard with every touch.
    DashPlayer::ActionFn actionFn;
};
