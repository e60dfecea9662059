// Unit1: the main window TfrmD3D and its handlers: start-up, keys, closing, failure reports,
// and the activity state and idle-driven frame loop. The platform comes in at construction
// (the bound Direct3DCreate8 and the OS services), so every handler runs under test too.
#pragma once

#include <cstdint>

#include "platform/d3d8/com_ref.h"
#include "platform/d3d8/d3d8.h"
#include "platform/forms/forms.h"
#include "platform/os/os_services.h"

class TfrmD3D : public vcl::TForm {
  public:
    TfrmD3D(vcl::TApplication& application, d3d8::Direct3DFactory direct3DCreate8,
            os::IOsServices& os);
    ~TfrmD3D() override;

    // The window's stored layout.
    static vcl::TFormLayout Layout();

    vcl::TApplicationEvents ApplicationEvents1;
    d3d8::ComRef<d3d8::IDirect3D8> FD3D;
    d3d8::ComRef<d3d8::IDirect3DDevice8> FDevice;
    d3d8::ComRef<d3d8::IDirect3DVertexBuffer8> FVertexBuffer;
    vcl::LongBool FActive;
    std::uint32_t FCurrentTick = 0;
    std::uint32_t FLastTick = 0;

    void FormCreate(vcl::TObject* Sender);
    void FormKeyDown(vcl::TObject* Sender, vcl::Word& Key, vcl::TShiftState Shift);
    void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
    void FormDestroy(vcl::TObject* Sender);
    void FormActivate(vcl::TObject* Sender);
    void ApplicationEvents1Deactivate(vcl::TObject* Sender);
    void ApplicationEvents1Minimize(vcl::TObject* Sender);
    void ApplicationEvents1Restore(vcl::TObject* Sender);
    void ApplicationEvents1Idle(vcl::TObject* Sender, bool& Done);

    void ShowError(const char* Caption, d3d8::HRESULT Code);

    d3d8::HRESULT InitD3D();
    d3d8::HRESULT InitPoint();
    d3d8::HRESULT Render();
    void Cleanup();

  private:
    d3d8::Direct3DFactory direct3DCreate8_;
    os::IOsServices& os_;
};

extern TfrmD3D* frmD3D;
