// Scene set-up against the recording runtime: the star field, the fixed vertex fields, and the
// one vertex buffer bound to stream 0, with each failure and the cases without a device.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scene/init_point.h"
#include "scene/scene_state.h"
#include "tests/support/recording_device.h"

namespace rosette {
namespace {

using namespace d3d8;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::Kind;
using testsupport::Op;

// Runs InitPoint against a recorder that stands in for Direct3D, then reads back the global vertex
// arrays, the logged calls and the caller's buffer reference. Each test starts from reset scene
// state at 1366x768, with a new device and an empty log, so a transcript holds only the calls made
// by the test itself. The order the tests pin down is: arrays filled before the first device call,
// a held buffer released, the new one created, bound to stream 0, and the vertex format set. After
// each test nothing may still be alive in the recorder, and it must have noted no fault.
class InitPointTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSceneState();
        ScreenWidth = 1366;
        ScreenHeight = 768;
        d3d.Attach(rec.Direct3DCreate8(D3D_SDK_VERSION));
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 1366;
        pp.BackBufferHeight = 768;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 7, 0x20, &pp, device.Out()), D3D_OK);
        rec.ClearLog();
    }
    void TearDown() override {
        // The references are dropped by hand because the members are destroyed only after
        // TearDown, too late for the AllReleased check.
        FVertexBuffer.Reset();
        device.Reset();
        d3d.Reset();
        EXPECT_TRUE(rec.AllReleased());
        EXPECT_THAT(rec.faults(), IsEmpty());
    }

    // True when the fields that no frame changes hold their values: z 0 and rhw 1 throughout,
    // opaque stars, opaque red squares. The rosette's colour is left out, since InitPoint must not
    // touch it.
    static bool FixedFieldsSet() {
        auto fixed = [](const TScreenVertex& v) { return v.z == 0.0f && v.rhw == 1.0f; };
        for (const auto& v : StarVertices)
            if (!fixed(v) || v.color >> 24 != 0xFF) return false;
        for (const auto& v : RosetteVertices)
            if (!fixed(v)) return false;
        for (const auto& v : SquareVertices)
            if (!fixed(v) || v.color != 0xFFFF0000u) return false;
        return true;
    }

    // Declared first and so destroyed last: the references below point at objects the recorder
    // tracks.
    testsupport::Recorder rec;
    ComRef<IDirect3D8> d3d;
    ComRef<IDirect3DDevice8> device;
    ComRef<IDirect3DVertexBuffer8> FVertexBuffer;
};

TEST_F(InitPointTest, ScattersIntegralStarsOverTheScreenInGreysFrom40To239) {
    struct Size {
        int width, height;
    };
    // At 1x1 the only whole coordinate in range is 0, so maxX and maxY stay 0 and the spread check
    // further down has to be skipped.
    for (const Size s : {Size{1366, 768}, Size{640, 480}, Size{1, 1}}) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        ScreenWidth = s.width;
        ScreenHeight = s.height;
        ASSERT_EQ(InitPoint(device.Get(), FVertexBuffer), D3D_OK);
        float maxX = 0, maxY = 0;
        unsigned minGrey = 255, maxGrey = 0;
        for (const TScreenVertex& v : StarVertices) {
            ASSERT_TRUE(v.x >= 0 && v.x < s.width && v.y >= 0 && v.y < s.height)
                << v.x << "," << v.y;
            ASSERT_EQ(v.x, std::floor(v.x));
            ASSERT_EQ(v.y, std::floor(v.y));
            const unsigned r = (v.color >> 16) & 0xFF, g = (v.color >> 8) & 0xFF,
                           b = v.color & 0xFF;
            ASSERT_EQ(v.color >> 24, 0xFFu);
            ASSERT_TRUE(r == g && g == b && g >= 40 && g <= 239) << std::hex << v.color;
            maxX = std::max(maxX, v.x);
            maxY = std::max(maxY, v.y);
            minGrey = std::min(minGrey, g);
            maxGrey = std::max(maxGrey, g);
        }
        // 501 uniform draws reach the far parts of each range (a miss has odds below 1e-20).
        if (s.width > 1) {
            EXPECT_GT(maxX, 0.75f * s.width);
            EXPECT_GT(maxY, 0.75f * s.height);
        }
        // Of the 200 greys from 40 to 239, 20 lie below 60 and 20 above 219. All 501 stars miss
        // one such band with odds of 0.9 to the power 501, about 1e-23.
        EXPECT_LT(minGrey, 60u);
        EXPECT_GT(maxGrey, 219u);
        EXPECT_TRUE(FixedFieldsSet());
    }
}

TEST_F(InitPointTest, LeavesTheMovingFieldsToTheFrameGeometry) {
    // Marker values in fields that belong to the frame geometry; they must come through the call
    // unchanged.
    SquareVertices[2].x = 5.0f;
    SquareVertices[2].y = 6.0f;
    RosetteVertices[59].x = 7.0f;
    RosetteVertices[59].color = 0x12345678u;
    ASSERT_EQ(InitPoint(device.Get(), FVertexBuffer), D3D_OK);
    EXPECT_TRUE(FixedFieldsSet());
    EXPECT_EQ(SquareVertices[2].x, 5.0f);
    EXPECT_EQ(SquareVertices[2].y, 6.0f);
    EXPECT_EQ(RosetteVertices[59].x, 7.0f);
    EXPECT_EQ(RosetteVertices[59].color, 0x12345678u);
}

TEST_F(InitPointTest, EveryCallScattersANewField) {
    // Back to back, so most of these fall in the same clock tick.
    std::vector<std::vector<float>> fields;
    for (int k = 0; k < 5; ++k) {
        InitPoint(device.Get(), FVertexBuffer);
        std::vector<float> xy;
        for (const auto& v : StarVertices)
            xy.insert(xy.end(), {v.x, v.y});
        // Each field is compared with all the earlier ones, ten pairs over five calls. A generator
        // seeded afresh from the clock in each call would repeat itself within a tick and fail
        // here.
        for (const auto& earlier : fields)
            EXPECT_NE(xy, earlier) << "call " << k;
        fields.push_back(xy);
        EXPECT_TRUE(FixedFieldsSet());
    }
}

TEST_F(InitPointTest, CreatesAndBindsTheOneBufferAfterFillingTheArrays) {
    bool filledAtFirstCall = false;
    rec.OnCall([&](const testsupport::Call& c) {
        // The log already contains the call being reported, so a size of 1 marks the first one.
        // The arrays must be complete by then.
        if (rec.log().size() == 1) filledAtFirstCall = FixedFieldsSet() && c.kind == Kind::kDevice;
    });
    ASSERT_EQ(InitPoint(device.Get(), FVertexBuffer), D3D_OK);
    // The hook refers to a local of this test, so it is taken off before TearDown's releases.
    rec.OnCall(nullptr);
    EXPECT_TRUE(filledAtFirstCall);
    // 10020 bytes are 501 stars of 20 bytes. Usage 8 is write-only, pool 0 is the default pool,
    // and 68 is 0x44: transformed position (0x04) plus diffuse colour (0x40).
    EXPECT_THAT(rec.Transcript(), ElementsAre("CreateVertexBuffer(10020,8,68,0)",
                                              "SetStreamSource(0,1,20)", "SetVertexShader(68)"));
    ASSERT_TRUE(FVertexBuffer);
    const auto& b = rec.Buffer(1);
    EXPECT_EQ(b.length, 10020u);
    EXPECT_EQ(b.usage, D3DUSAGE_WRITEONLY);
    EXPECT_EQ(b.fvf, 0x44u);
    EXPECT_EQ(b.pool, D3DPOOL_DEFAULT);
    const auto& d = rec.Device(1);
    EXPECT_EQ(d.streamBuffer, 1);
    EXPECT_EQ(d.stride, 20u);
    EXPECT_EQ(d.vertexShader, 0x44u);
}

TEST_F(InitPointTest, ReleasesTheBufferHeldFromBeforeFirst) {
    ASSERT_EQ(InitPoint(device.Get(), FVertexBuffer), D3D_OK);
    rec.ClearLog();
    ASSERT_EQ(InitPoint(device.Get(), FVertexBuffer), D3D_OK);
    EXPECT_THAT(rec.Transcript(),
                ElementsAre("Release(buffer#1)", "CreateVertexBuffer(10020,8,68,0)",
                            "SetStreamSource(0,2,20)", "SetVertexShader(68)"));
    // Buffer 1 outlives the logged Release because stream 0 still holds it; it goes when
    // SetStreamSource binds buffer 2, which leaves one alive.
    EXPECT_EQ(rec.Live(Kind::kBuffer), 1) << "rebinding dropped the device's hold on the old one";
}

TEST_F(InitPointTest, WithoutADeviceFillsTheArraysAndReleasesTheOldBuffer) {
    ASSERT_EQ(InitPoint(device.Get(), FVertexBuffer), D3D_OK);
    rec.ClearLog();
    // With a size of zero the scatter has an empty range, and every star must land on 0,0.
    ScreenWidth = ScreenHeight = 0; // as when device set-up failed before reading them
    EXPECT_EQ(InitPoint(nullptr, FVertexBuffer), E_FAIL);
    EXPECT_FALSE(FVertexBuffer);
    EXPECT_THAT(rec.Transcript(), ElementsAre("Release(buffer#1)"));
    for (const TScreenVertex& v : StarVertices) {
        ASSERT_EQ(v.x, 0.0f);
        ASSERT_EQ(v.y, 0.0f);
    }
    EXPECT_TRUE(FixedFieldsSet());
}

TEST_F(InitPointTest, DeviceFailuresReturnTheirCodes) {
    struct Case {
        Op op;
        std::size_t calls; // device calls made, the failing one included
        bool bufferKept;
    };
    const Case cases[] = {{Op::CreateVertexBuffer, 1, false},
                          {Op::SetStreamSource, 2, true},
                          {Op::SetVertexShader, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::OpName(c.op));
        // Reset before the log is cleared, so that releasing the buffer kept by the previous case
        // is not counted among this one's calls.
        FVertexBuffer.Reset();
        rec.ClearLog();
        rec.FailNext(c.op, D3DERR_OUTOFVIDEOMEMORY);
        EXPECT_EQ(InitPoint(device.Get(), FVertexBuffer), D3DERR_OUTOFVIDEOMEMORY);
        EXPECT_EQ(rec.log().size(), c.calls);
        // Once creation has succeeded the caller keeps the buffer, even though binding it or
        // setting the format then failed.
        EXPECT_EQ(static_cast<bool>(FVertexBuffer), c.bufferKept);
        EXPECT_TRUE(FixedFieldsSet());
    }
}

} // namespace
} // namespace rosette
