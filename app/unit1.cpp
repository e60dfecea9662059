// TfrmD3D: the handlers as the class library calls them, over the scene and device code.
// Rendering runs only while FActive is set. Only a pass that drew a frame asks to be called
// again at once; while stopped the loop waits for the next message, so a program out of the
// way spends nothing.
#include "app/unit1.h"

#include "gfx/device_setup.h"
#include "gfx/render.h"
#include "platform/d3d8/error_text.h"
#include "scene/animation.h"
#include "scene/init_point.h"

#include <utility>

using namespace d3d8;

TfrmD3D* frmD3D = nullptr;

namespace {

// Animation steps are at least this far apart; a difference of exactly 30 ms waits.
constexpr std::uint32_t kStepMilliseconds = 30;

} // namespace

vcl::TFormLayout TfrmD3D::Layout() {
    vcl::TFormLayout layout;
    layout.Caption = "frmD3D";
    layout.BorderStyle = vcl::bsNone;
    layout.ClientWidth = 300;
    layout.ClientHeight = 300;
    layout.Position = vcl::poDesktopCenter;
    layout.Color = vcl::clBtnFace;
    return layout;
}

TfrmD3D::TfrmD3D(vcl::TApplication& application, Direct3DFactory direct3DCreate8,
                 os::IOsServices& os)
    : vcl::TForm(application, Layout()), ApplicationEvents1(application),
      direct3DCreate8_(std::move(direct3DCreate8)), os_(os) {
    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    OnActivate = [this](vcl::TObject* s) { FormActivate(s); };
    OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
    OnDestroy = [this](vcl::TObject* s) { FormDestroy(s); };
    OnKeyDown = [this](vcl::TObject* s, vcl::Word& k, vcl::TShiftState sh) {
        FormKeyDown(s, k, sh);
    };
    ApplicationEvents1.OnIdle = [this](vcl::TObject* s, bool& d) { ApplicationEvents1Idle(s, d); };
    ApplicationEvents1.OnDeactivate = [this](vcl::TObject* s) { ApplicationEvents1Deactivate(s); };
    ApplicationEvents1.OnMinimize = [this](vcl::TObject* s) { ApplicationEvents1Minimize(s); };
    ApplicationEvents1.OnRestore = [this](vcl::TObject* s) { ApplicationEvents1Restore(s); };
}

TfrmD3D::~TfrmD3D() {
    if (frmD3D == this) frmD3D = nullptr;
}

void TfrmD3D::FormCreate(vcl::TObject* /*Sender*/) {
    os_.ShowCursor(false);
    FDevice.Reset();
    FVertexBuffer.Reset();
    FD3D.Reset();
    HRESULT hr = InitD3D();
    if (FAILED(hr)) ShowError("InitD3D", hr);
    hr = InitPoint();
    if (FAILED(hr)) ShowError("InitPoint", hr);
}

void TfrmD3D::FormKeyDown(vcl::TObject* /*Sender*/, vcl::Word& Key, vcl::TShiftState /*Shift*/) {
    if (Key == vcl::VK_ESCAPE) Close();
}

void TfrmD3D::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& /*Action*/) {
    Hide();
}

void TfrmD3D::FormDestroy(vcl::TObject* /*Sender*/) {
    Cleanup();
}

void TfrmD3D::FormActivate(vcl::TObject* /*Sender*/) {
    FLastTick = os_.GetTickCount();
    FActive = true;
}

void TfrmD3D::ApplicationEvents1Deactivate(vcl::TObject* /*Sender*/) {
    FActive = false;
    Application().Minimize();
}

void TfrmD3D::ApplicationEvents1Minimize(vcl::TObject* /*Sender*/) {
    FActive = false;
}

void TfrmD3D::ApplicationEvents1Restore(vcl::TObject* /*Sender*/) {
    FVertexBuffer.Reset();
    SetWindowState(vcl::wsMaximized);
    InitD3D();
    InitPoint();
    FActive = true;
}

void TfrmD3D::ApplicationEvents1Idle(vcl::TObject* /*Sender*/, bool& Done) {
    // Done stays true: a restore, a focus change, a signal or Escape each arrive as a message.
    if (!FActive) return;
    const HRESULT hr = Render();
    if (FAILED(hr)) {
        FActive = false;
        ShowError("Render", hr);
        return;
    }
    FCurrentTick = os_.GetTickCount();
    if (FCurrentTick - FLastTick > kStepMilliseconds) {
        rosette::AdvanceAnimation();
        FLastTick = os_.GetTickCount();
    }
    Done = false;
}

void TfrmD3D::ShowError(const char* Caption, HRESULT Code) {
    FActive = false;
    Cleanup();
    os_.MessageBox(Handle(), ErrorDescription(Code), Caption, os::MB_OK);
}

HRESULT TfrmD3D::InitD3D() {
    return rosette::InitD3D(FD3D, FDevice, Handle(), direct3DCreate8_, os_);
}

HRESULT TfrmD3D::InitPoint() {
    return rosette::InitPoint(FDevice.Get(), FVertexBuffer);
}

HRESULT TfrmD3D::Render() {
    return rosette::Render(FDevice.Get(), FVertexBuffer.Get());
}

void TfrmD3D::Cleanup() {
    rosette::Cleanup(FD3D, FDevice, FVertexBuffer);
}
