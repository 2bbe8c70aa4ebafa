// shapetool reads a shape file of a package folder without GL: its bones and
// actions, the rest pose and a pose reached by an action, and the files,
// actions and switches it refuses.
#include <gtest/gtest.h>

#include <string>

#include "TarWriter.h"
#include "TestSupport.h"

namespace {

// Two bones up the y axis; "Turn" holds the arm turned 90 degrees about z
// (keys at frames 1 and 11 with the same value), "Nod" moves the root.
const char* const kShape = R"(<ActionShape>
  <Armature>
    <Bone name="Root" parent="" length="1"><decompLoc value="0 0 0"/><decompQuat value="1 0 0 0"/></Bone>
    <Bone name="Arm" parent="Root" length="1"><decompLoc value="0 1 0"/><decompQuat value="1 0 0 0"/></Bone>
  </Armature>
  <Actions>
    <Action name="Turn">
      <Fcurve data_path="pose.bones[&quot;Arm&quot;].rotation_quaternion" data_path_index="0">
        <KeyFrame amp="1" x="1" y="0.707107"/><KeyFrame amp="1" x="11" y="0.707107"/>
      </Fcurve>
      <Fcurve data_path="pose.bones[&quot;Arm&quot;].rotation_quaternion" data_path_index="3">
        <KeyFrame amp="1" x="1" y="0.707107"/><KeyFrame amp="1" x="11" y="0.707107"/>
      </Fcurve>
    </Action>
    <Action name="Nod">
      <Fcurve data_path="pose.bones[&quot;Root&quot;].location" data_path_index="2">
        <KeyFrame amp="1" x="1" y="0"/><KeyFrame amp="1" x="21" y="1"/>
      </Fcurve>
    </Action>
  </Actions>
  <Mesh value="Body"/>
  <MeshGraphics name="Body"/>
</ActionShape>
)";

std::string matrixOf(const std::string& out, const std::string& header) {
    size_t at = out.find(header + "\n");
    return at == std::string::npos ? std::string() : out.substr(at + header.size() + 1, 4 * 42);
}

const char* const kIdentity =
    "    1.00000   0.00000   0.00000   0.00000\n"
    "    0.00000   1.00000   0.00000   0.00000\n"
    "    0.00000   0.00000   1.00000   0.00000\n"
    "    0.00000   0.00000   0.00000   1.00000\n";

TEST(Shapetool, PrintsBonesActionsAndTheSkinningMatricesOfAPose) {
    kvtest::TempDir dir;
    dir.write("scenes/figure.xml", kShape);
    kvtest::ToolRun rest = kvtest::runTool(KV_SHAPETOOL, dir.path() + " scenes/figure.xml");
    ASSERT_EQ(rest.status, 0) << rest.err;
    for (const char* line :
         {"bones 2\n", "bone 0 Root parent - length 1\n", "bone 1 Arm parent Root length 1\n", "actions 2\n",
          "action Turn curves 2 keys 4 duration 1\n", "action Nod curves 1 keys 2 duration 2\n",
          "pose time 0 actions -\n", "tail 1 0.00000 2.00000 0.00000\n"})
        EXPECT_NE(rest.out.find(line), std::string::npos) << line << rest.out;
    EXPECT_EQ(matrixOf(rest.out, "matrix 0 Root"), kIdentity) << rest.out;
    EXPECT_EQ(matrixOf(rest.out, "matrix 1 Arm"), kIdentity) << rest.out;
    // Without a GL context the armature has no debug program, said once.
    const std::string said = "Unable to load bones shader";
    ASSERT_NE(rest.err.find(said), std::string::npos) << rest.err;
    EXPECT_EQ(rest.err.find(said, rest.err.find(said) + 1), std::string::npos) << rest.err;

    // Past the half second of fade-in the arm stands turned about its head
    // (0, 1, 0): its tail swings from (0, 2, 0) to (-1, 1, 0); the root rests.
    kvtest::ToolRun turned = kvtest::runTool(KV_SHAPETOOL, "--time 1 --action Turn " + dir.path() + " figure.xml");
    ASSERT_EQ(turned.status, 0) << turned.err;
    EXPECT_NE(turned.out.find("pose time 1 actions Turn\n"), std::string::npos) << turned.out;
    EXPECT_NE(turned.out.find("tail 1 -1.00000 1.00000 0.00000\n"), std::string::npos) << turned.out;
    EXPECT_EQ(matrixOf(turned.out, "matrix 0 Root"), kIdentity) << turned.out;
    EXPECT_EQ(matrixOf(turned.out, "matrix 1 Arm"),
              "    0.00000  -1.00000   0.00000   1.00000\n"
              "    1.00000   0.00000   0.00000   1.00000\n"
              "    0.00000   0.00000   1.00000   0.00000\n"
              "    0.00000   0.00000   0.00000   1.00000\n")
        << turned.out;
}

TEST(Shapetool, RefusesBrokenShapesUnknownActionsAndBadUsage) {
    kvtest::TempDir dir;
    dir.write("scenes/figure.xml", kShape);
    dir.write("scenes/boneless.xml", "<ActionShape><Mesh value=\"Body\"/><MeshGraphics name=\"Body\"/></ActionShape>");
    struct Case {
        std::string args;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {dir.path() + " scenes/boneless.xml", 1, "has no \"Armature\""},
        {dir.path() + " scenes/missing.xml", 1, "Unable to resolve resource: scenes/missing.xml"},
        {"--action Jump " + dir.path() + " scenes/figure.xml", 1, "shapetool: scenes/figure.xml has no action Jump"},
        {"--time -1 " + dir.path() + " scenes/figure.xml", 2, "--time takes seconds"},
        {"--time soon " + dir.path() + " scenes/figure.xml", 2, "--time takes seconds"},
        {"--frames 3 " + dir.path() + " scenes/figure.xml", 2, "unknown option --frames"},
        {dir.path(), 2, "a package and a document are needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        kvtest::ToolRun r = kvtest::runTool(KV_SHAPETOOL, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_EQ(kvtest::runTool(KV_SHAPETOOL, "--help").status, 0);
}

}  // namespace
