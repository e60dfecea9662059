// The recording runtime itself: reference counting and faults, failure on request, buffer
// memory and draw snapshots, and the scripted OS sharing its log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/recording_device.h"
#include "tests/support/scripted_os.h"

namespace testsupport {
namespace {

using namespace d3d8;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Plain pointers without automatic release, so each test decides the order and number of its
// Release calls.
struct Objects {
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    IDirect3DVertexBuffer8* buffer = nullptr;
};

// Leaves the Direct3D object and the buffer at 2 references and the device at 1. The buffer has
// 100 bytes at stride 20, so it holds 5 vertices; the draw and lock tests depend on these numbers.
Objects MakeAll(Recorder& rec) {
    Objects o;
    o.d3d = rec.Direct3DCreate8(D3D_SDK_VERSION);
    // Windowed stays 0, a full-screen request, so the size, the format and the focus window 7 are
    // all required.
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    EXPECT_EQ(o.d3d->CreateDevice(0, D3DDEVTYPE_HAL, 7, 0x20, &pp, &o.device), D3D_OK);
    EXPECT_EQ(o.device->CreateVertexBuffer(100, 8, 0x44, D3DPOOL_DEFAULT, &o.buffer), D3D_OK);
    EXPECT_EQ(o.device->SetStreamSource(0, o.buffer, 20), D3D_OK);
    return o;
}

TEST(RecordingDevice, AnyReleaseOrderFreesEverythingOnce) {
    const char* orders[] = {"bdx", "xdb", "dbx", "xbd"}; // b buffer, d device, x Direct3D
    for (const char* order : orders) {
        SCOPED_TRACE(order);
        // A new recorder for each order, so ids, counts and faults start afresh.
        Recorder rec;
        Objects o = MakeAll(rec);
        EXPECT_EQ(rec.References(Kind::kBuffer), 2) << "the stream binding holds the buffer";
        EXPECT_EQ(rec.References(Kind::kD3D), 2) << "the device holds its Direct3D object";
        // In "dbx", releasing the device takes the buffer and the Direct3D object from 2 to 1, and
        // the program's own releases then bring each to 0. In "xbd" both wait at 1 until the
        // device goes.
        for (const char* c = order; *c; ++c) {
            if (*c == 'b') o.buffer->Release();
            if (*c == 'd') o.device->Release();
            if (*c == 'x') o.d3d->Release();
        }
        EXPECT_TRUE(rec.AllReleased());
        EXPECT_THAT(rec.faults(), IsEmpty());
        EXPECT_THAT(rec.Transcript({Op::Release}),
                    SizeIs(3)); // the internal holds are not logged
    }
}

TEST(RecordingDevice, ReleaseBelowZeroAndCallsOnDeadObjectsAreFaults) {
    Recorder rec;
    Objects o = MakeAll(rec);
    o.buffer->Release();
    o.buffer->Release(); // takes the device's hold: the buffer dies while bound
    EXPECT_EQ(rec.Live(Kind::kBuffer), 0);
    EXPECT_EQ(o.buffer->Release(), 0u);
    // Stopped in Begin by the dead-object check, so it is reported as a call on a destroyed buffer
    // and not as an Unlock without a Lock.
    EXPECT_EQ(o.buffer->Unlock(), D3DERR_INVALIDCALL);
    o.device->Release(); // drops a hold on a buffer already gone
    o.d3d->Release();
    EXPECT_THAT(rec.faults(),
                ElementsAre("Release of buffer#1 with no reference left",
                            "Unlock on destroyed buffer#1",
                            "internal hold on buffer#1 dropped after it was destroyed"));
}

TEST(RecordingDevice, FailsTheNthCallOrEveryCallFromTheNth) {
    Recorder rec;
    Objects o = MakeAll(rec);
    // MakeAll opens no scene, so the numbers below start at 1 with the loop.
    rec.Fail(Op::BeginScene, 2, D3DERR_DEVICELOST);
    rec.FailFrom(Op::EndScene, 2, E_OUTOFMEMORY);
    HRESULT begin[3], end[3];
    // In the second round BeginScene fails and no scene is open, yet EndScene adds no fault,
    // because its requested failure returns before the scene check.
    for (int k = 0; k < 3; ++k) {
        begin[k] = o.device->BeginScene();
        end[k] = o.device->EndScene();
    }
    EXPECT_THAT(begin, ElementsAre(D3D_OK, D3DERR_DEVICELOST, D3D_OK));
    EXPECT_THAT(end, ElementsAre(D3D_OK, E_OUTOFMEMORY, E_OUTOFMEMORY));
    // The failed call is counted too.
    EXPECT_EQ(rec.Count(Op::BeginScene), 3);

    rec.FailNext(Op::CreateVertexBuffer, E_OUTOFMEMORY);
    // Starts non-null, so the check for null below proves that the failed call cleared it.
    IDirect3DVertexBuffer8* b = o.buffer;
    EXPECT_EQ(o.device->CreateVertexBuffer(10, 8, 0x44, D3DPOOL_DEFAULT, &b), E_OUTOFMEMORY);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(rec.Created(Kind::kBuffer), 1);

    rec.FailNext(Op::Direct3DCreate8, E_FAIL);
    EXPECT_EQ(rec.Direct3DCreate8(D3D_SDK_VERSION), nullptr);
    EXPECT_EQ(rec.Created(Kind::kD3D), 1);
    // The caller sees only null; the requested code can be read from the log.
    EXPECT_EQ(rec.log().back().result, E_FAIL);
    o.buffer->Release();
    o.device->Release();
    o.d3d->Release();
}

TEST(RecordingDevice, AcceptsOnlyItsFormatsAndNeedsOneToCreateADevice) {
    Recorder rec;
    IDirect3D8* d3d = rec.Direct3DCreate8(D3D_SDK_VERSION);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE),
              D3D_OK);
    // Replaces the accepted list, so D3DFMT_X8R8G8B8 is no longer accepted from here on.
    rec.AcceptFormats({D3DFMT_R5G6B5});
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);

    // BackBufferFormat stays 0, which is D3DFMT_UNKNOWN. The size and focus window are valid, so
    // the format alone causes the refusal.
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    IDirect3DDevice8* device = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 7, 0x20, &pp, &device), D3DERR_INVALIDCALL);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(rec.Created(Kind::kDevice), 0);
    d3d->Release();
}

TEST(RecordingDevice, LocksRealMemoryInRangeAndSnapshotsEachDraw) {
    Recorder rec;
    Objects o = MakeAll(rec);
    BYTE* p = nullptr;
    // 90 + 20 is 110, past the 100 bytes.
    EXPECT_EQ(o.buffer->Lock(90, 20, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(p, nullptr);
    // From offset 20 to the end leaves 80 bytes, exactly what the loop fills.
    ASSERT_EQ(o.buffer->Lock(20, 0, &p, 0), D3D_OK); // 0: to the end
    for (int k = 0; k < 80; ++k)
        p[k] = static_cast<BYTE>(k);
    // This refused Lock also sets p to null, so the bytes have to be written before it.
    EXPECT_EQ(o.buffer->Lock(0, 20, &p, 0), D3DERR_INVALIDCALL) << "locked twice";
    ASSERT_EQ(o.buffer->Unlock(), D3D_OK);

    EXPECT_EQ(o.device->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3DERR_INVALIDCALL) << "no scene";
    o.device->BeginScene();
    // Two listed triangles use 6 vertices; starting at vertex 1 they end at byte 140 of 100.
    EXPECT_EQ(o.device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 2), D3DERR_INVALIDCALL)
        << "reads 7 vertices of 5";
    o.device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // A strip of 2 triangles uses 4 vertices. From vertex 1 that is bytes 20 to 99, the range
    // written above, and it ends exactly at the buffer's end.
    EXPECT_EQ(o.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3D_OK);
    o.device->EndScene();

    ASSERT_THAT(rec.draws(), SizeIs(1));
    const Draw& d = rec.draws()[0];
    ASSERT_THAT(d.bytes, SizeIs(80));
    EXPECT_EQ(d.bytes[0], 0);
    EXPECT_EQ(d.bytes[79], 79);
    EXPECT_EQ(d.renderStates.at(D3DRS_ALPHABLENDENABLE), 1u);
    // One each for the Lock out of range, the second Lock, the draw outside a scene and the draw
    // past the end.
    EXPECT_THAT(rec.faults(), SizeIs(4));
    EXPECT_THAT(rec.Transcript({Op::Lock, Op::DrawPrimitive}),
                ElementsAre("Lock(90,20,0)", "Lock(20,0,0)", "Lock(0,20,0)", "DrawPrimitive(1,0,1)",
                            "DrawPrimitive(4,1,2)", "DrawPrimitive(5,1,2)"));
    o.buffer->Release();
    o.device->Release();
    o.d3d->Release();
}

TEST(RecordingDevice, InstalledRecorderServesTheEntryPointForItsScope) {
    Recorder outer, inner;
    // Neither recorder is installed yet, so this call appears in no log.
    EXPECT_EQ(RecordingDirect3DCreate8(D3D_SDK_VERSION), nullptr);
    InstallRecorder a(outer);
    {
        InstallRecorder b(inner);
        RecordingDirect3DCreate8(D3D_SDK_VERSION)->Release();
    }
    // The inner install has ended, so outer gets this call. It refuses version 119 but still logs
    // it, as the transcript below shows.
    EXPECT_EQ(RecordingDirect3DCreate8(119), nullptr);
    EXPECT_EQ(inner.Created(Kind::kD3D), 1);
    EXPECT_THAT(outer.Transcript(), ElementsAre("Direct3DCreate8(119)"));
}

TEST(ScriptedOs, SharesTheLogWrapsTheClockAndRecordsBoxes) {
    Recorder rec;
    ScriptedOs os(rec);
    os.SetScreenSize(1366, 768);
    // Advancing by 0x20 passes the 32-bit limit: 0xFFFFFFF0 + 0x20 wraps to 0x10, the first value
    // read below. The step of 5 then shows in the second read, 0x15.
    os.SetTicks(0xFFFFFFF0u);
    os.Advance(0x20);
    os.SetStepPerRead(5);
    EXPECT_EQ(os.ShowCursor(false), -1);
    rec.Direct3DCreate8(D3D_SDK_VERSION)->Release();
    EXPECT_EQ(os.GetSystemMetrics(os::SM_CXSCREEN), 1366);
    EXPECT_EQ(os.GetSystemMetrics(os::SM_CYSCREEN), 768);
    EXPECT_EQ(os.GetTickCount(), 0x10u);
    EXPECT_EQ(os.GetTickCount(), 0x15u);
    EXPECT_EQ(os.MessageBox(3, "text", "Render", os::MB_OK), os::IDOK);
    // Calls on the OS and on the Direct3D object stand in one list in the order they were made,
    // which lets a test check their order against each other.
    EXPECT_THAT(rec.Transcript(),
                ElementsAre("ShowCursor(0)", "Direct3DCreate8(120)", "Release(d3d#1)",
                            "GetSystemMetrics(0)", "GetSystemMetrics(1)", "GetTickCount()",
                            "GetTickCount()", "MessageBox(3,\"text\",\"Render\",0)"));
    ASSERT_THAT(os.messageBoxes(), SizeIs(1));
    EXPECT_EQ(os.messageBoxes()[0].caption, "Render");
    EXPECT_EQ(os.cursorCounter(), -1);
}

} // namespace
} // namespace testsupport
