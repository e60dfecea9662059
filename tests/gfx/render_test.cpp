// One frame against the recording runtime: the exact calls, what each draw read from the shared
// buffer, the blend state around the rosette, and where each failure ends the frame.
#include <algorithm>
#include <string>
#include <vector>

#include "gfx/render.h"
#include "scene/animation.h"
#include "scene/init_point.h"
#include "tests/gfx/device_fixture.h"

namespace rosette {
namespace {

using namespace d3d8;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using testsupport::Kind;
using testsupport::Op;

const std::vector<std::string> kFrame = {
    "Clear(0,0,1,0,0,0)",
    "BeginScene()",
    "Lock(0,10020,0)",
    "Unlock()",
    "DrawPrimitive(1,0,501)",
    "Lock(0,80,0)",
    "Unlock()",
    "DrawPrimitive(5,0,2)",
    "SetRenderState(27,1)",
    "SetRenderState(19,5)",
    "SetRenderState(20,6)",
    "Lock(0,1200,0)",
    "Unlock()",
    "DrawPrimitive(4,0,20)",
    "SetRenderState(27,0)",
    "EndScene()",
    "Present(0,0,0,0)",
};

template <class Array> std::vector<BYTE> Bytes(const Array& a) {
    const auto* p = reinterpret_cast<const BYTE*>(a.data());
    return {p, p + sizeof(Array)};
}

class RenderFrame : public RecordedDeviceTest {
  protected:
    void SetUp() override {
        os.SetScreenSize(1366, 768);
        Angle = 1.0f;
        Alpha = 0x80;
        Rebuild();
    }
    // A new device and buffer as start-up makes them, with an empty log and no failure rules.
    void Rebuild() {
        Cleanup(FD3D, FDevice, FVertexBuffer);
        ASSERT_EQ(Init(), D3D_OK);
        ASSERT_EQ(InitPoint(FDevice.Get(), FVertexBuffer), D3D_OK);
        rec.ClearLog();
        rec.ClearFailures();
    }
    HRESULT Frame() { return Render(FDevice.Get(), FVertexBuffer.Get()); }
    const testsupport::DeviceState& Device() const {
        return rec.Device(rec.Created(Kind::kDevice));
    }
};

TEST_F(RenderFrame, IssuesExactlyTheFrameAndEachDrawReadsItsShape) {
    ASSERT_EQ(Frame(), D3D_OK);
    EXPECT_THAT(rec.Transcript(), ElementsAreArray(kFrame));
    EXPECT_EQ(Device().presents, 1);
    EXPECT_FALSE(Device().inScene);

    const auto& draws = rec.draws();
    ASSERT_THAT(draws, SizeIs(3));
    EXPECT_EQ(draws[0].bytes, Bytes(StarVertices));
    // The geometry is computed for this frame, about the screen centre, before its upload.
    SquareGeometry(683.0f, 384.0f);
    EXPECT_EQ(draws[1].bytes, Bytes(SquareVertices));
    RosetteGeometry();
    EXPECT_EQ(draws[2].bytes, Bytes(RosetteVertices));
    EXPECT_NE(SquareVertices[0].x, 0.0f);
    EXPECT_EQ(RosetteVertices[0].color, 0x8000FF00u);

    // Blending is on for the rosette only.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const auto& rs = draws[k].renderStates;
        EXPECT_EQ(rs.at(D3DRS_ALPHABLENDENABLE), k == 2 ? 1u : 0u);
        if (k != 2) continue;
        EXPECT_EQ(rs.at(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
        EXPECT_EQ(rs.at(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    }
    EXPECT_EQ(Device().renderStates.at(D3DRS_ALPHABLENDENABLE), 0u);
}

TEST_F(RenderFrame, AFailingCallEndsTheFrameWithItsCode) {
    struct Case {
        Op op;
        int nth; // which call of that op in the frame
    };
    const Case cases[] = {
        {Op::Clear, 1},         {Op::BeginScene, 1}, {Op::Lock, 1},          {Op::Unlock, 1},
        {Op::DrawPrimitive, 1}, {Op::Lock, 2},       {Op::Unlock, 2},        {Op::DrawPrimitive, 2},
        {Op::Lock, 3},          {Op::Unlock, 3},     {Op::DrawPrimitive, 3}, {Op::EndScene, 1},
        {Op::Present, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testsupport::OpName(c.op) << " #" << c.nth);
        Rebuild();
        rec.Fail(c.op, rec.Count(c.op) + c.nth, D3DERR_DEVICELOST);
        EXPECT_EQ(Frame(), D3DERR_DEVICELOST);

        // The frame up to and including the failing call, and nothing after it.
        std::vector<std::string> want;
        int seen = 0;
        for (const std::string& call : kFrame) {
            want.push_back(call);
            if (call.rfind(std::string(testsupport::OpName(c.op)) + "(", 0) == 0 && ++seen == c.nth)
                break;
        }
        EXPECT_THAT(rec.Transcript(), ElementsAreArray(want));
        // A failed rosette leaves blending on; the failure report drops the whole device.
        auto issued = [&](const char* call) {
            return std::find(want.begin(), want.end(), call) != want.end();
        };
        const bool blending = issued("SetRenderState(27,1)") && !issued("SetRenderState(27,0)");
        EXPECT_EQ(Device().renderStates.at(D3DRS_ALPHABLENDENABLE), blending ? 1u : 0u);
    }
}

TEST_F(RenderFrame, FailingRenderStatesDoNotStopTheFrame) {
    rec.FailFrom(Op::SetRenderState, 1, D3DERR_INVALIDCALL);
    EXPECT_EQ(Frame(), D3D_OK);
    EXPECT_THAT(rec.Transcript(), ElementsAreArray(kFrame));
    EXPECT_EQ(Device().presents, 1);
}

TEST_F(RenderFrame, WithoutDeviceOrBufferNothingIsDrawn) {
    EXPECT_EQ(Render(nullptr, FVertexBuffer.Get()), E_FAIL);
    EXPECT_THAT(rec.log(), IsEmpty());

    EXPECT_EQ(Render(FDevice.Get(), nullptr), E_FAIL);
    EXPECT_THAT(rec.Transcript(), ElementsAre("Clear(0,0,1,0,0,0)", "BeginScene()"));
    EXPECT_THAT(rec.draws(), IsEmpty());
}

} // namespace
} // namespace rosette
