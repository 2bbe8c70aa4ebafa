#pragma once
// QuadGraphics read from a document written in a test, without a GL
// context: nothing is activated, the quads keep the rectangles the test
// gives them or the layout pass solves.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/QuickXmlTreeVisitor.h"
#include "graphics/QuadGraphics.h"

namespace kvtest {

// Reads a "QuadGraphics" element written with single quotes (the reader
// takes double quotes).
inline std::unique_ptr<QuadGraphics> readQuadGraphics(std::string xml) {
    std::replace(xml.begin(), xml.end(), '\'', '"');
    std::unique_ptr<QuadGraphics> q(new QuadGraphics());
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    EXPECT_TRUE(v.enter("QuadGraphics"));
    EXPECT_EQ(q->deSerialize(v, false), 0);
    return q;
}

}  // namespace kvtest
