// The fixture of the device tests: a recording runtime installed for the test, scripted OS
// services on its log, and the three device fields as the main window holds them. Each test
// starts from the scene state of program start and must end with everything released once.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gfx/device_setup.h"
#include "platform/d3d8/com_ref.h"
#include "scene/scene_state.h"
#include "tests/support/recording_device.h"
#include "tests/support/scripted_os.h"

namespace rosette {

class RecordedDeviceTest : public ::testing::Test {
  protected:
    static constexpr d3d8::HWND kWindow = 7;

    RecordedDeviceTest() { ResetSceneState(); }
    ~RecordedDeviceTest() override {
        Cleanup(FD3D, FDevice, FVertexBuffer);
        EXPECT_TRUE(rec.AllReleased());
        EXPECT_THAT(rec.faults(), ::testing::IsEmpty());
    }

    d3d8::HRESULT Init(d3d8::PFN_Direct3DCreate8 create = testsupport::RecordingDirect3DCreate8) {
        return InitD3D(FD3D, FDevice, kWindow, create, os);
    }

    testsupport::Recorder rec; // first: outlives the fields
    testsupport::InstallRecorder install{rec};
    testsupport::ScriptedOs os{rec};
    d3d8::ComRef<d3d8::IDirect3D8> FD3D;
    d3d8::ComRef<d3d8::IDirect3DDevice8> FDevice;
    d3d8::ComRef<d3d8::IDirect3DVertexBuffer8> FVertexBuffer;
};

} // namespace rosette
