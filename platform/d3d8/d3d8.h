// The Direct3D-8-style device interface that the scene and the frame code draw through.
// Declared here from the public API's names and numeric values; implemented over OpenGL
// (platform/gl) and by the recording device of the tests. Headers only: no SDL, no GL.
#pragma once

#include <cstdint>
#include <functional>

namespace d3d8 {

using BYTE = std::uint8_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using BOOL = std::int32_t;
using HRESULT = std::int32_t;
using D3DCOLOR = std::uint32_t;
// A window is named by its 32-bit window-system id (0 is none), which keeps
// D3DPRESENT_PARAMETERS at its 52 bytes.
using HWND = std::uint32_t;

// These are typed constants, so a header that defines TRUE or FALSE as macros must not come before
// this one: the macro would replace the name being declared.
constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// The sign bit alone decides. A positive code such as 1 is still a success, so test with these
// functions and not by comparing with D3D_OK.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Failure codes are above the largest positive HRESULT, so the cast wraps them to negative values:
// 0x80004005 becomes -2147467259. That negative sign is what FAILED looks for.
constexpr HRESULT MakeHResult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

// S_OK and D3D_OK share one value, so a switch can have a case for only one of them.
constexpr HRESULT S_OK = 0;
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
// The Direct3D codes share the upper half 0x8876, whose top bit marks failure; the lower half
// tells them apart, as 0x086C does for D3DERR_INVALIDCALL.
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeHResult(0x88760818u);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeHResult(0x88760819u);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeHResult(0x88760821u);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeHResult(0x88760827u);
constexpr HRESULT D3DERR_NOTFOUND = MakeHResult(0x88760866u);
constexpr HRESULT D3DERR_MOREDATA = MakeHResult(0x88760867u);
constexpr HRESULT D3DERR_DEVICELOST = MakeHResult(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeHResult(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeHResult(0x8876086Au);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeHResult(0x8876017Cu);
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeHResult(0x88760865u);
constexpr HRESULT D3DERR_INVALIDCALL = MakeHResult(0x8876086Cu);

constexpr UINT D3D_SDK_VERSION = 120;
constexpr UINT D3DADAPTER_DEFAULT = 0;

// The fixed DWORD base keeps each enum field at 4 bytes, which the size of D3DPRESENT_PARAMETERS
// depends on.
enum D3DFORMAT : DWORD {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
};

enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };

enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0 };

enum D3DSWAPEFFECT : DWORD {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
    D3DSWAPEFFECT_COPY_VSYNC = 4,
};

enum D3DPOOL : DWORD {
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

// DrawPrimitive counts primitives, not vertices. For n primitives a point list reads n vertices, a
// line list 2n, a line strip n + 1, a triangle list 3n, and a triangle strip or fan n + 2.
enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// SetRenderState takes a plain DWORD for every state, so the compiler does not check the pairing:
// the two blend states take a D3DBLEND, the cull mode a D3DCULL, and the blend switch TRUE or
// FALSE.
enum D3DRENDERSTATETYPE : DWORD {
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ALPHABLENDENABLE = 27,
};

// Factors start at 1, so the number 0 is not D3DBLEND_ZERO. SRC and DEST name the colour or alpha
// a factor is read from, and INV means one minus it.
enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
};

// Names the winding that is dropped, not the one that is kept.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
// The clear flags are separate bits that can be combined. Clear uses its z argument only with
// D3DCLEAR_ZBUFFER and its stencil argument only with D3DCLEAR_STENCIL.
constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DCLEAR_STENCIL = 0x4;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
// XYZRHW marks positions already in screen space, which skip transformation. It takes four floats
// and DIFFUSE adds a 32-bit colour, so a vertex with both flags (0x44) is 16 + 4 = 20 bytes.
constexpr DWORD D3DFVF_XYZRHW = 0x4;
constexpr DWORD D3DFVF_DIFFUSE = 0x40;
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr UINT D3DPRESENT_RATE_DEFAULT = 0;

// No field has a default value, so a local variable must be initialised with braces or filled in
// completely before it goes to CreateDevice.
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
};
// 13 * 4 = 52. A pointer-sized field on a 64-bit build would break this sum.
static_assert(sizeof(D3DPRESENT_PARAMETERS) == 52, "presentation parameters are 13 32-bit fields");

struct RECT {
    std::int32_t left, top, right, bottom;
};
// Holds the same four numbers as RECT but is a separate type: Clear takes D3DRECT, while Present
// takes RECT.
struct D3DRECT {
    std::int32_t x1, y1, x2, y2;
};
// Declared but not defined, so code that sees only this header can pass a pointer to it, such as
// null, but cannot create one.
struct RGNDATA;

// Counted objects: a new object arrives with one reference; the last Release destroys it.
class IUnknown {
  public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    // Protected and non-virtual in each interface, so deleting through an interface pointer does
    // not compile and Release is the way to give an object up.
    ~IUnknown() = default;
};

// The pointer from Lock may be used only until Unlock, and the buffer must be unlocked before
// anything is drawn from it.
class IDirect3DVertexBuffer8 : public IUnknown {
  public:
    // size 0 means "to the end of the buffer", as in the original API.
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;

  protected:
    ~IDirect3DVertexBuffer8() = default;
};

// Draw calls use the stream, vertex format and render states set earlier, and those settings
// persist between frames. Drawing belongs between BeginScene and EndScene, with Present after
// EndScene.
class IDirect3DDevice8 : public IUnknown {
  public:
    // The length is in bytes. On success the caller owns the one reference written to
    // vertexBuffer, which suits ComRef::Out.
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** vertexBuffer) = 0;
    // The stride is the size of one vertex in bytes and must agree with the format given to
    // SetVertexShader, or later vertices are read from the wrong offsets.
    virtual HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData,
                                    UINT stride) = 0;
    // For fixed-function drawing the handle is a combination of D3DFVF flags, not a shader object.
    virtual HRESULT SetVertexShader(DWORD handle) = 0;
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                                  UINT primitiveCount) = 0;
    // Null rectangles present the whole back buffer to the whole window, and a window override of
    // 0 keeps the device's own window.
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect,
                            HWND destWindowOverride, const RGNDATA* dirtyRegion) = 0;

  protected:
    ~IDirect3DDevice8() = default;
};

class IDirect3D8 : public IUnknown {
  public:
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE checkType, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    // The parameters are passed by non-const pointer, so an implementation can write back into
    // them; do not rely on the structure being unchanged after the call.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                 DWORD behaviorFlags, D3DPRESENT_PARAMETERS* presentationParameters,
                                 IDirect3DDevice8** returnedDeviceInterface) = 0;

  protected:
    ~IDirect3D8() = default;
};

// The runtime's entry point as the system binds it: a new IDirect3D8 reference, or null when
// none can be had. The real one lives in platform/gl; tests bind a recording one.
using PFN_Direct3DCreate8 = IDirect3D8* (*)(UINT sdkVersion);
// The same bound with what the entry point read for the runtime (its options), as the main
// window keeps it; a PFN_Direct3DCreate8 converts to it.
using Direct3DFactory = std::function<IDirect3D8*(UINT sdkVersion)>;

} // namespace d3d8
