/*
 * Tests GLPipelineState, the record of GL switches, vertex-attribute slots and texture units that
 * a draw asks for, against a fake context installed before each test. A default record holds
 * ordinary values and one slot per location and unit the context offers, while LeaveAsIs sets
 * every switch to -1 and has no slots. Attribute setters split a 16-component attribute over four
 * locations, grow the list for high locations and keep fields they do not set. Divisors spread
 * over a whole group, and texture units outside the slots are logged and dropped.
 */
#include <gtest/gtest.h>

#include <string>

#include "FakeGL.h"
#include "TestSupport.h"
#include "gl/GLPipelineState.h"
#include "gl/ShaderAttribute.h"

namespace {

using kvtest::FakeGL;

class PipelineStateTest : public ::testing::Test {
protected:
    // A fresh fake per test; its limits of 16 attribute locations and 16 texture units size the
    // slot lists of every default record built afterwards.
    void SetUp() override { FakeGL::install(); }
};

TEST_F(PipelineStateTest, DefaultRecordIsACompleteOrdinaryState) {
    GLPipelineState s;
    EXPECT_EQ(s.frontFace, int(GL_CCW));
    EXPECT_EQ(s.depthTest, 1);
    EXPECT_EQ(s.stencilTest, 0);
    EXPECT_EQ(s.blend, 0);
    EXPECT_EQ(s.polygonOffsetFill, 0);
    EXPECT_EQ(s.depthMask, 1);
    EXPECT_EQ(s.cullFace, 1);
    EXPECT_EQ(s.programPointSize, 0);
    EXPECT_EQ(s.lineWidth, 1.0f);
    EXPECT_EQ(s.depthFunc, GLenum(GL_LESS));
    EXPECT_EQ(s.stencilValueMask, ~0u);
    // The fake context offers 16 attribute locations and 16 texture units.
    EXPECT_EQ(s.attributes.size(), 16u);
    EXPECT_EQ(s.textures.size(), 16u);
    EXPECT_EQ(s.textures[15].target, GLenum(GL_TEXTURE_2D));
    // An untouched slot carries divisor -1, not 0; later tests use this to tell untouched slots
    // from set ones.
    EXPECT_EQ(s.attributes[3].divisor, -1);
    EXPECT_TRUE(s.name == "gl");
}

TEST_F(PipelineStateTest, LeaveAsIsRecordHasNoSlotsAndEverySwitchUnset) {
    // LeaveAsIs marks every switch -1 and the line width -1.0f, and gives no slots, so applying it
    // leaves those parts of GL as they are.
    GLPipelineState s{GLPipelineState::LeaveAsIs()};
    EXPECT_EQ(s.frontFace, -1);
    EXPECT_EQ(s.depthTest, -1);
    EXPECT_EQ(s.cullFace, -1);
    EXPECT_EQ(s.programPointSize, -1);
    EXPECT_EQ(s.lineWidth, -1.0f);
    EXPECT_TRUE(s.attributes.empty() && s.textures.empty());
}

TEST_F(PipelineStateTest, CopiesAreDeep) {
    GLPipelineState a;
    a.setTexture(GL_TEXTURE_2D, 5, GL_TEXTURE0 + 2);
    // The copy must own its slot lists and name; if b shared a's storage, the writes to b below
    // would show through in a.
    GLPipelineState b(a);
    b.setTexture(GL_TEXTURE_2D, 9, GL_TEXTURE0 + 2);
    b.name = "other";
    EXPECT_EQ(a.textures[2].texture, 5u);
    EXPECT_TRUE(a.name == "gl");
}

TEST_F(PipelineStateTest, MatrixAttributeTakesFourLocationsSixteenBytesApart) {
    GLPipelineState s;
    s.setVertexBuffer(11);
    // Sixteen floats at location 4 become locations 4..7, each of size 4, with offsets 100, 116,
    // 132 and 148; every one carries group 4 and buffer 11 from setVertexBuffer.
    s.vertexAttribArray(ShaderAttribute("a_matrix", 4), 16, GL_FLOAT, 64, 100);
    ASSERT_EQ(s.attributes.size(), 16u);
    for (int i = 0; i < 4; ++i) {
        const VertexAttribState& a = s.attributes[size_t(4 + i)];
        EXPECT_TRUE(a.enabled);
        EXPECT_EQ(a.group, 4);
        EXPECT_EQ(a.size, 4);
        EXPECT_EQ(a.type, GLenum(GL_FLOAT));
        EXPECT_EQ(a.stride, 64);
        EXPECT_EQ(a.offset, 100u + 16u * unsigned(i));
        EXPECT_EQ(a.buffer, 11u);
    }
    EXPECT_FALSE(s.attributes[8].enabled);

    // Location 12 takes 12..15, and the last one gets offset 0 + 16 * 3 = 48; the list now has 17
    // entries, the extra one disabled.
    s.vertexAttribArray(ShaderAttribute("a_late", 12), 16, GL_FLOAT, 64, 0);
    EXPECT_EQ(s.attributes.size(), 17u);
    EXPECT_EQ(s.attributes[15].offset, 48u);
    EXPECT_FALSE(s.attributes[16].enabled);
}

TEST_F(PipelineStateTest, VectorAttributesTakeOneSlotAndGrowTheList) {
    GLPipelineState s;
    s.setVertexBuffer(3);
    // Set before the call to show that vertexAttribArray writes size, type, stride, offset and
    // buffer but leaves normalized and divisor alone.
    s.attributes[1].normalized = true;
    s.attributes[1].divisor = 2;
    // Each call returns the record, so calls chain; location 20 lies past the 16 slots and grows
    // the list to 21 entries, still taking buffer 3.
    s.vertexAttribArray(ShaderAttribute("a_vertex", 0), 3, GL_FLOAT, 32, 0)
        .vertexAttribArray(ShaderAttribute("a_color", 1), 4, GL_FLOAT, 32, 12)
        .vertexAttribArray(ShaderAttribute("a_far", 20), 2, GL_UNSIGNED_SHORT, 4, 8);
    EXPECT_EQ(s.attributes[0].size, 3);
    EXPECT_EQ(s.attributes[1].size, 4);
    EXPECT_FALSE(s.attributes[2].enabled);
    // normalized and divisor keep what the slot had
    EXPECT_TRUE(s.attributes[1].normalized);
    EXPECT_EQ(s.attributes[1].divisor, 2);
    ASSERT_EQ(s.attributes.size(), 21u);
    EXPECT_EQ(s.attributes[20].type, GLenum(GL_UNSIGNED_SHORT));
    EXPECT_EQ(s.attributes[20].buffer, 3u);
}

TEST_F(PipelineStateTest, AttributeMissingFromTheProgramIsSkipped) {
    GLPipelineState s;
    GLPipelineState before(s);
    kvtest::StderrCapture log;
    // A default ShaderAttribute stands for an attribute the program lacks: both calls return at
    // once, write nothing to stderr and change no slot.
    s.vertexAttribArray(ShaderAttribute(), 3, GL_FLOAT, 12, 0).vertexAttribDivisor(ShaderAttribute(), 1);
    EXPECT_EQ(log.text(), "");
    for (size_t i = 0; i < s.attributes.size(); ++i) EXPECT_FALSE(s.attributes[i].differsFrom(before.attributes[i]));
}

TEST_F(PipelineStateTest, DivisorCoversASplitMatrixAndStopsAtTheNextAttribute) {
    GLPipelineState s;
    // The divisor set on group 4 reaches 4..7 and stops at 8, where a_next starts its own group.
    s.vertexAttribArray(ShaderAttribute("a_instance", 4), 16, GL_FLOAT, 64, 0)
        .vertexAttribArray(ShaderAttribute("a_next", 8), 4, GL_FLOAT, 64, 0)
        .vertexAttribDivisor(ShaderAttribute("a_instance", 4), 1);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(s.attributes[size_t(i)].divisor, 1) << i;
    EXPECT_EQ(s.attributes[8].divisor, -1);
}

TEST_F(PipelineStateTest, DivisorBeyondTheListIsLoggedOnUntouchedSlotsItSpreads) {
    GLPipelineState shortList{GLPipelineState::LeaveAsIs()};
    {
        kvtest::StderrCapture log;
        // With no slots at all the divisor cannot land anywhere: the message is logged and the
        // list stays empty.
        shortList.vertexAttribDivisor(ShaderAttribute("a_x", 3), 1);
        EXPECT_NE(log.text().find("vertexAttribDivisor must be called after vertexAttribArray!"), std::string::npos);
    }
    EXPECT_TRUE(shortList.attributes.empty());

    // On a default record the untouched slots all have group -1.
    GLPipelineState s;
    // Slots 3..15 all have group -1, so nothing stops the spread and every one takes divisor 2;
    // slot 2 lies before the location and keeps -1.
    s.vertexAttribDivisor(ShaderAttribute("a_x", 3), 2);
    EXPECT_EQ(s.attributes[2].divisor, -1);
    for (size_t i = 3; i < s.attributes.size(); ++i) EXPECT_EQ(s.attributes[i].divisor, 2) << i;
}

TEST_F(PipelineStateTest, TextureUnitOutsideTheSlotsIsLoggedAndIgnored) {
    GLPipelineState s;
    GLPipelineState before(s);
    // Unit 16 is one past the last slot, 200 far past it, and 0 lies below GL_TEXTURE0; each is
    // logged and leaves the slots as they were.
    for (GLenum unit : {GLenum(GL_TEXTURE0 + 16), GLenum(GL_TEXTURE0 + 200), GLenum(0)}) {
        kvtest::StderrCapture log;
        s.setTexture(GL_TEXTURE_2D, 7, unit);
        EXPECT_NE(log.text().find("outside its 16 texture slots"), std::string::npos) << unit;
    }
    ASSERT_EQ(s.textures.size(), before.textures.size());
    for (const GLTextureUnitBinding& t : s.textures) EXPECT_EQ(t.texture, 0u);
    // Unit 15, the last slot, is accepted, and a later call replaces both the target and the
    // texture.
    s.setTexture(GL_TEXTURE_CUBE_MAP, 7, GL_TEXTURE0 + 15);
    EXPECT_EQ(s.textures[15].target, GLenum(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(s.textures[15].texture, 7u);
}

TEST_F(PipelineStateTest, SetTextureOnARecordWithoutSlotsMakesTheContextsSlots) {
    GLPipelineState s{GLPipelineState::LeaveAsIs()};
    // On a record without slots, setTexture first makes the context's 16 slots, then fills unit 1.
    s.setTexture(GL_TEXTURE_2D, 4, GL_TEXTURE1);
    ASSERT_EQ(s.textures.size(), 16u);
    EXPECT_EQ(s.textures[1].texture, 4u);
}

TEST_F(PipelineStateTest, SettersChainAndBlendFuncTurnsBlendingOn) {
    GLPipelineState s;
    // setBlendFunc also sets blend to 1, so the factors take effect without a separate setBlend.
    s.setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)
        .setDepthMask(false)
        .setCullFace(false)
        .enableProgramPointSize();
    EXPECT_EQ(s.blend, 1);
    EXPECT_EQ(s.blendSrc, GLenum(GL_SRC_ALPHA));
    EXPECT_EQ(s.blendDst, GLenum(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(s.depthMask, 0);
    EXPECT_EQ(s.cullFace, 0);
    EXPECT_EQ(s.programPointSize, 1);
}

}  // namespace
