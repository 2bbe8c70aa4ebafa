#pragma once
// AnnouncerLogic: the logic twin of the Announcer. With its name as prefix
// it observes "<name>:Show" (a text, optionally followed by "$" and a
// duration in seconds; 2 s without), "<name>:ShowPermanent" (the whole
// text until hidden) and "<name>:Hide", and clears the banners on
// "game:gameover".
#include "RefPtr"
#include "String"
#include "Vector"

#include "Logic/LogicBase.h"

class Announcer;
struct Message;

class AnnouncerLogic : public LogicBase {
public:
    AnnouncerLogic();
    ~AnnouncerLogic() override;
    AnnouncerLogic(const AnnouncerLogic&) = delete;
    AnnouncerLogic& operator=(const AnnouncerLogic&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    // 1 (logged) when "target" names no Announcer.
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;

    // The banner text and duration of a Show message's text; false when the
    // text holds nothing to show.
    static bool parseShow(const String& value, String& text, float& duration);

    String name;
    String target;
    Vector<RefPtr<Token>, 10> tokens;

private:
    Announcer* announcer = nullptr;
};
