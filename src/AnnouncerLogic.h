#pragma once
// AnnouncerLogic: the logic twin of the Announcer. With its name as prefix
// it observes "<name>:Show" (a text, optionally followed by "$" and a
// duration in seconds; 2 s without), "<name>:ShowPermanent" (the whole
// text until hidden) and "<name>:Hide", and clears the banners on
// "game:gameover".
#include "String"

#include "graphics/GraphicsLogic.h"

class Announcer;
struct Message;

class AnnouncerLogic : public GraphicsLogic {
public:
    AnnouncerLogic();

    // 1 (logged) when "target" names no Announcer.
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;

    // The banner text and duration of a Show message's text; false when the
    // text holds nothing to show.
    static bool parseShow(const String& value, String& text, float& duration);

private:
    Announcer* announcer = nullptr;
};
