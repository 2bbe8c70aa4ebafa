#pragma once
// A logic engine with a journal of every delivered message, and helpers to
// load logic objects from XML text; shared by the state machine and
// forwarder tests.
#include <memory>
#include <string>
#include <vector>

#include "Logic/LogicEngine.h"
#include "Logic/StateMachine.h"
#include "core/QuickXmlTreeVisitor.h"

class LogicRig {
public:
    LogicRig() : engine(nullptr, "test") {
        MessageBoard* board = engine.getMessageBoard();
        journalToken = board->observe("*", makeMessageFnCallback([this](const Message* m) {
                                          std::string line = m->name.c_str();
                                          String text = m->value.toText();
                                          if (!text.isEmpty()) line += std::string("=") + text.c_str();
                                          journal.push_back(line);
                                      }));
    }
    ~LogicRig() {
        machines.clear();
        journalToken.reset();
    }

    // Reads a machine from the StateMachine element of xml.
    StateMachine* load(const std::string& xml) {
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        if (!v.enter("StateMachine")) return nullptr;
        machines.emplace_back(new StateMachine());
        StateMachine* sm = machines.back().get();
        LogicBase* base = sm;
        base->deSerialize(nullptr, nullptr, nullptr, nullptr, &engine, v, false);
        return sm;
    }

    // Posts a message written in the text form.
    void post(const char* text) {
        String name;
        MessageValue value;
        parseMessageSpec(text, name, value);
        engine.getMessageBoard()->post(name) = value;
    }
    void frame(float dt = 0.016f) { engine.update(true, dt); }
    // The journal since the last call, goto messages left out.
    std::vector<std::string> take(bool withGotos = false) {
        std::vector<std::string> out;
        for (const std::string& s : journal)
            if (withGotos || s.rfind("SM:", 0) != 0) out.push_back(s);
        journal.clear();
        return out;
    }
    static std::string stateOf(const StateMachine* sm) {
        return sm->getCurrentState() ? sm->getCurrentState()->name.c_str() : "-";
    }
    int32_t word(const char* name) {
        const Message* m = engine.getMessageBoard()->peek(name);
        return m && !m->value.empty() ? m->value.words[0] : -999;
    }

    LogicEngine engine;
    std::vector<std::string> journal;
    RefPtr<Token> journalToken;
    std::vector<std::unique_ptr<StateMachine>> machines;
};
