#pragma once
// A graphics engine with QuadGraphics read from XML (not activated: no GL)
// and a real logic engine, for the interface logic objects: objects read
// from XML, touches posted as the universe posts them, and a journal of
// every message delivered on the board as "name" or "name:value".
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Logic/LogicEngine.h"
#include "Logic/MessageObserver.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/QuadGraphics.h"

namespace kvtest {

class UiWorld : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    // Drops every logic object and starts on a new logic engine.
    void fresh() {
        journal.reset();
        objects.clear();
        logicEngine.reset(new LogicEngine(nullptr, "ui"));
        logic = logicEngine.get();
        posted.clear();
        journal = logic->getMessageBoard()->observe("*", makeMessageFnCallback([this](const Message* m) {
                                                        std::string line = m->name.c_str();
                                                        if (m->value.type == MessageValue::Text) {
                                                            line += ":" + std::string(m->value.toString(0).c_str());
                                                        } else {
                                                            for (size_t i = 0; i < m->value.size(); ++i)
                                                                line +=
                                                                    (i ? "," : ":") + std::to_string(m->value.words[i]);
                                                        }
                                                        posted.push_back(line);
                                                    }));
    }
    void TearDown() override {
        journal.reset();
        objects.clear();
        logicEngine.reset();
        logic = nullptr;
        for (auto& g : graphics) engine.removeGraphics(g.get());
        graphics.clear();
    }

    // With bind set, the floats the graphics read with varAttr are bound in
    // the engine's registry, for variable accessors.
    QuadGraphics* addQuads(std::string xml, bool bind = false) {
        std::replace(xml.begin(), xml.end(), '\'', '"');
        std::unique_ptr<QuadGraphics> q(new QuadGraphics());
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr,
                              bind ? engine.variables() : nullptr);
        EXPECT_TRUE(v.enter("QuadGraphics"));
        EXPECT_EQ(q->deSerialize(v, false), 0);
        graphics.push_back(std::move(q));
        engine.addGraphics(graphics.back().get());
        return graphics.back().get();
    }
    // Reads a logic object of type T from its element (single quotes).
    template <class T>
    T* load(std::string xml, const char* element) {
        std::replace(xml.begin(), xml.end(), '\'', '"');
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), loadProperties, nullptr);
        EXPECT_TRUE(v.enter(element));
        T* object = new T();
        EXPECT_EQ(static_cast<LogicBase*>(object)->deSerialize(system, nullptr, &engine, nullptr, logic, v, false), 0);
        objects.emplace_back(object);
        return object;
    }
    static QuadGraphics::Quad& quad(QuadGraphics* g, const char* name) {
        for (RefPtr<QuadGraphics::Quad>& q : g->quads)
            if (q->name == name) return *q;
        ADD_FAILURE() << "no quad " << name;
        return *g->quads[0];
    }
    // Gives a quad its rectangle and publishes it as an outlet, as a layout
    // pass would.
    static void place(QuadGraphics* g, const char* name, float x, float y, float w, float h) {
        Rect& r = quad(g, name).layoutResult.rect;
        r.position = Vec2f(x, y);
        r.size = Vec2f(w, h);
        g->outlets.set(String(name), r);
    }
    // Posts "input:touch" as the universe does and delivers it.
    void touch(int phase, float x, float y, int pointer = 0) {
        MessageValue& v = logic->getMessageBoard()->post("input:touch");
        v.appendInt(phase);
        v.appendInt(int32_t(x * 4096.0f));
        v.appendInt(int32_t(y * 4096.0f));
        v.appendInt(4096);
        v.appendInt(3072);
        v.appendInt(1);
        v.appendInt(pointer);
        dispatch();
    }
    void post(const char* text) {
        String name;
        MessageValue value;
        parseMessageSpec(String(text), name, value);
        logic->getMessageBoard()->post(name) = value;
        dispatch();
    }
    void dispatch() {
        for (int i = 0; i < 4; ++i) logic->getMessageBoard()->dispatch();
    }
    // The journal without "input:touch", emptied.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        for (const std::string& p : posted)
            if (p.compare(0, 11, "input:touch") != 0) out.push_back(p);
        posted.clear();
        return out;
    }
    // Log messages without their time prefix.
    static std::vector<std::string> messages(const std::string& log) {
        std::vector<std::string> out;
        std::istringstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            size_t at = line.find("] ");
            out.push_back(at == std::string::npos ? line : line.substr(at + 2));
        }
        return out;
    }

    System* system = nullptr;
    // Property references in loaded logic documents resolve here when set.
    PropertyTable* loadProperties = nullptr;
    GraphicsEngine engine{nullptr, nullptr, ""};
    std::unique_ptr<LogicEngine> logicEngine;
    LogicEngine* logic = nullptr;
    std::vector<std::unique_ptr<QuadGraphics>> graphics;
    std::vector<std::unique_ptr<LogicBase>> objects;
    std::vector<std::string> posted;
    RefPtr<Token> journal;
};

}  // namespace kvtest
