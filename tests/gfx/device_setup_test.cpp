// Device set-up and release against the recording runtime: the format probe, the screen values,
// the presentation parameters, reuse of the Direct3D object, release order, and each failure.
#include <cstring>
#include <string>
#include <vector>

#include "tests/gfx/device_fixture.h"

namespace rosette {
namespace {

using namespace d3d8;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testsupport::Kind;
using testsupport::Op;

using DeviceSetup = RecordedDeviceTest;

// Init stops probing at the first format the recorder accepts, so the expected transcript of each
// case ends with the chosen format's own probe.
TEST_F(DeviceSetup, ProbesTheFormatsInOrderAndTakesTheFirstAccepted) {
    struct Case {
        std::vector<D3DFORMAT> accepted;
        std::vector<std::string> probes;
        D3DFORMAT chosen;
    };
    // The arguments are adapter, device type, display format, back buffer format and windowed
    // flag. Each format is asked for as display and back buffer alike: 23 is R5G6B5, 24 X1R5G5B5,
    // 25 A1R5G5B5, 22 X8R8G8B8 and 21 A8R8G8B8.
    const std::string p23 = "CheckDeviceType(0,1,23,23,0)", p24 = "CheckDeviceType(0,1,24,24,0)",
                      p25 = "CheckDeviceType(0,1,25,25,0)", p22 = "CheckDeviceType(0,1,22,22,0)",
                      p21 = "CheckDeviceType(0,1,21,21,0)";
    // The probe order decides, not the order of the accepted list: the second case accepts 22 and
    // 23, and 23 is taken after a single probe.
    const Case cases[] = {
        {{D3DFMT_X8R8G8B8}, {p23, p24, p25, p22}, D3DFMT_X8R8G8B8},
        {{D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}, {p23}, D3DFMT_R5G6B5},
        {{D3DFMT_A1R5G5B5, D3DFMT_X8R8G8B8}, {p23, p24, p25}, D3DFMT_A1R5G5B5},
        {{D3DFMT_A8R8G8B8}, {p23, p24, p25, p22, p21}, D3DFMT_A8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.accepted));
        // Every case has to begin as at program start, or a format picked by the case before could
        // pass for this one's. The log is cleared last because Cleanup records its releases there,
        // and the transcript must hold this case's probes alone.
        Cleanup(FD3D, FDevice, FVertexBuffer);
        ResetSceneState();
        rec.ClearLog();
        rec.AcceptFormats(c.accepted);
        EXPECT_EQ(Init(), D3D_OK);
        EXPECT_THAT(rec.Transcript({Op::CheckDeviceType}), ElementsAreArray(c.probes));
        EXPECT_EQ(ChosenFormat, c.chosen);
        EXPECT_EQ(PresentParams.BackBufferFormat, c.chosen);
    }
}

TEST_F(DeviceSetup, NoAcceptedFormatKeepsThePreviousPickAndStillCreates) {
    // First call: nothing accepted, so the device is asked for D3DFMT_UNKNOWN and refuses.
    rec.AcceptFormats({});
    EXPECT_EQ(Init(), D3DERR_INVALIDCALL);
    // Five refused probes do not end Init: it still asks for a device, and the code returned is
    // that of the creation.
    EXPECT_EQ(rec.Count(Op::CheckDeviceType), 5);
    EXPECT_EQ(rec.Count(Op::CreateDevice), 1);
    EXPECT_EQ(ChosenFormat, D3DFMT_UNKNOWN);
    EXPECT_FALSE(FDevice);

    // A rebuild on which every probe fails goes on with the earlier pick.
    rec.AcceptFormats({D3DFMT_X1R5G5B5});
    ASSERT_EQ(Init(), D3D_OK);
    // The rule counts calls from the start of the test: five probes in the first Init and two in
    // the second (23 refused, 24 accepted) make seven, so failing begins at the eighth.
    rec.FailFrom(Op::CheckDeviceType, rec.Count(Op::CheckDeviceType) + 1, D3DERR_NOTAVAILABLE);
    ASSERT_EQ(Init(), D3D_OK);
    EXPECT_EQ(ChosenFormat, D3DFMT_X1R5G5B5);
    EXPECT_EQ(rec.Device(2).presentParams.BackBufferFormat, D3DFMT_X1R5G5B5);
}

TEST_F(DeviceSetup, ReadsTheScreenSizeAnewAndHalvesItTruncating) {
    struct Case {
        int width, height, centerX, centerY;
    };
    // Integer division drops the half: 1025 gives 512, 769 gives 384, and a width of 1 gives a
    // centre of 0.
    const Case cases[] = {{1366, 768, 683, 384}, {1025, 769, 512, 384}, {1, 3, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        os.SetScreenSize(c.width, c.height);
        EXPECT_EQ(Init(), D3D_OK) << "a rebuild with the device still held";
        EXPECT_EQ(ScreenWidth, c.width);
        EXPECT_EQ(ScreenHeight, c.height);
        EXPECT_EQ(CenterX, c.centerX);
        EXPECT_EQ(CenterY, c.centerY);
    }
}

TEST_F(DeviceSetup, CreatesAFullScreenDeviceWithOnlyTheDocumentedParameters) {
    os.SetScreenSize(1366, 768);
    // A field that Init left alone would still read as 0xAB bytes and fail the comparison of the
    // whole structure below.
    std::memset(&PresentParams, 0xAB, sizeof PresentParams); // stale fields must not survive
    ASSERT_EQ(Init(), D3D_OK);

    // Value-initialised, so the fields not named here are expected to be zero.
    D3DPRESENT_PARAMETERS want{};
    want.BackBufferWidth = 1366;
    want.BackBufferHeight = 768;
    want.BackBufferFormat = D3DFMT_X8R8G8B8;
    want.SwapEffect = D3DSWAPEFFECT_DISCARD;
    want.Windowed = FALSE;
    EXPECT_EQ(std::memcmp(&PresentParams, &want, sizeof want), 0);
    EXPECT_EQ(std::memcmp(&rec.Device(1).presentParams, &want, sizeof want), 0)
        << "the device was given PresentParams";
    // In CreateDevice, 7 is kWindow as the focus window and 32 is the flag for software vertex
    // processing.
    EXPECT_THAT(rec.Transcript({Op::Direct3DCreate8, Op::CreateDevice}),
                ElementsAre("Direct3DCreate8(120)", "CreateDevice(0,1,7,32,1)"));
    EXPECT_TRUE(FDevice);
    EXPECT_EQ(rec.Device(1).focusWindow, kWindow);
}

TEST_F(DeviceSetup, SecondCallReusesTheDirect3DObjectAndReplacesTheDevice) {
    ASSERT_EQ(Init(), D3D_OK);
    IDirect3D8* first = FD3D.Get();
    ASSERT_EQ(Init(), D3D_OK);
    EXPECT_EQ(FD3D.Get(), first);
    // An equal pointer alone could be a new object at a reused address; the creation count rules
    // that out.
    EXPECT_EQ(rec.Created(Kind::kD3D), 1);
    EXPECT_EQ(rec.Live(Kind::kDevice), 1);
    // The one reference left is the one FDevice holds; a second would keep the device alive past
    // Cleanup.
    EXPECT_EQ(rec.References(Kind::kDevice), 1);
    // The recorder keeps the record of a released device, so device 1 can still be asked about.
    EXPECT_FALSE(rec.Device(1).alive);
    // The old device goes before the new one is asked for: a display has one full-screen owner.
    EXPECT_THAT(
        rec.Transcript({Op::CreateDevice, Op::Release}),
        ElementsAre("CreateDevice(0,1,7,32,1)", "Release(device#1)", "CreateDevice(0,1,7,32,1)"));
}

TEST_F(DeviceSetup, CleanupReleasesBufferDeviceDirect3DOnceEachAndThenNothing) {
    Cleanup(FD3D, FDevice, FVertexBuffer);
    // With all three fields empty, Cleanup must not make a single call.
    EXPECT_THAT(rec.log(), IsEmpty());

    ASSERT_EQ(Init(), D3D_OK);
    // The size is that of 501 vertices of 20 bytes: 0x44 means a transformed position (four
    // floats, 16 bytes) and a diffuse colour (4 bytes).
    ASSERT_EQ(FDevice->CreateVertexBuffer(10020, D3DUSAGE_WRITEONLY, 0x44, D3DPOOL_DEFAULT,
                                          FVertexBuffer.Out()),
              D3D_OK);
    rec.ClearLog();
    Cleanup(FD3D, FDevice, FVertexBuffer);
    // Released in the reverse order of creation, so nothing outlives the object it was made from.
    EXPECT_THAT(rec.Transcript(),
                ElementsAre("Release(buffer#1)", "Release(device#1)", "Release(d3d#1)"));
    EXPECT_TRUE(rec.AllReleased());
    EXPECT_FALSE(FD3D || FDevice || FVertexBuffer);

    Cleanup(FD3D, FDevice, FVertexBuffer);
    EXPECT_EQ(rec.log().size(), 3u);

    // The next set-up starts from a new Direct3D object.
    ASSERT_EQ(Init(), D3D_OK);
    EXPECT_EQ(rec.Created(Kind::kD3D), 2);
}

TEST_F(DeviceSetup, WithoutADirect3DObjectFailsAndChangesNothing) {
    struct Case {
        const char* name;
        PFN_Direct3DCreate8 create;
        int calls; // recorded calls: the refused creation, or none without an entry point
    };
    const Case cases[] = {{"runtime gives none", testsupport::RecordingDirect3DCreate8, 1},
                          {"entry point missing", nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.ClearLog();
        // Only the first case uses up this rule. With a null entry point nothing is called, so
        // E_FAIL has to come from Init itself.
        rec.FailNext(Op::Direct3DCreate8, E_FAIL);
        // Marker values that a set-up would overwrite: finding them unchanged shows that Init gave
        // up before reading the screen, probing formats or filling the parameters.
        ScreenWidth = CenterX = 11;
        ChosenFormat = D3DFMT_R5G6B5;
        PresentParams.BackBufferWidth = 13;
        EXPECT_EQ(Init(c.create), E_FAIL);
        EXPECT_EQ(rec.log().size(), static_cast<std::size_t>(c.calls));
        EXPECT_FALSE(FD3D || FDevice);
        EXPECT_EQ(ScreenWidth, 11);
        EXPECT_EQ(CenterX, 11);
        EXPECT_EQ(ChosenFormat, D3DFMT_R5G6B5);
        EXPECT_EQ(PresentParams.BackBufferWidth, 13u);
    }
}

// Unlike a missing Direct3D object, a refused device is noticed late: the old device is gone and
// the globals already describe the new screen.
TEST_F(DeviceSetup, DeviceCreationFailureReturnsItsCodeAfterTheScreenValues) {
    os.SetScreenSize(800, 600);
    ASSERT_EQ(Init(), D3D_OK);
    // The size differs from the first set-up's, so the values checked below (1366 / 2 = 683) can
    // only come from the failed call.
    os.SetScreenSize(1366, 768);
    rec.FailNext(Op::CreateDevice, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(Init(), D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(FDevice);
    EXPECT_EQ(rec.Live(Kind::kDevice), 0) << "the device held from before was released";
    // The Direct3D object survives the failure, so a later Init can ask it for a device again.
    EXPECT_TRUE(FD3D);
    EXPECT_EQ(CenterX, 683);
    EXPECT_EQ(CenterY, 384);
    EXPECT_EQ(PresentParams.BackBufferWidth, 1366u);
    EXPECT_EQ(PresentParams.BackBufferHeight, 768u);
}

} // namespace
} // namespace rosette
