#pragma once
// DadozuRedezLogic: the night sky's logic twin. It finds its sky by name and
// turns five messages into level switches, moonrises, the ambient colour and
// the daylight.
// The names do not depend on the object's name: "dadozuredez:SetLevel" (one
// of the ten level names, exactly), "dadozuredez:Moonrise" ("Azimuth=...
// From=... To=... Speed=...", a missing key counting as 0),
// "dadozuredez:culling" (one int, stored in the sky),
// "dadozuredez:SetAmbient" (the text "r g b", the frame's ambient colour from
// then on; without a value the level's own colour again) and
// "dadozuredez:Daylight" ("On" or "Off": the daylight dome fades in or out).
#include "String"
#include "graphics/GraphicsLogic.h"

class DadozuRedez;
struct Message;

class DadozuRedezLogic : public GraphicsLogic {
public:
    DadozuRedezLogic();

    // Reads "name" and "target", finds the sky and observes the five
    // messages. 1 (logged) when target names no DadozuRedez.
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;

    static void onSetLevel(DadozuRedez* sky, const Message* m);
    static void onMoonrise(DadozuRedez* sky, const Message* m);
    static void onCulling(DadozuRedez* sky, const Message* m);
    static void onSetAmbient(DadozuRedez* sky, const Message* m);
    static void onDaylight(DadozuRedez* sky, const Message* m);

    String prefix;
};
