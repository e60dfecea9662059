// A recording Direct3D-8-style runtime for tests: the same interfaces as the GL device, but every
// call is logged with its arguments, objects and references are counted, buffers have real
// memory, and any call can be made to fail on request. Needs only platform_api (no SDL, no GL).
//
//   testsupport::Recorder rec;               // declare before the ComRef fields it serves
//   testsupport::InstallRecorder install(rec);
//   d3d8::ComRef<d3d8::IDirect3D8> d3d;
//   d3d.Attach(testsupport::RecordingDirect3DCreate8(120));
//   rec.FailNext(testsupport::Op::Present, d3d8::D3DERR_DEVICELOST);
//   EXPECT_THAT(rec.Transcript({Op::Clear, Op::Present}), ElementsAre("Clear(0,0,1,0,0,0)", ...));
//
// Log. Every call the code under test makes (device, buffer, Direct3D object, Direct3DCreate8,
// and the OS calls of ScriptedOs) appends one Call, failing ones included, with its text form
// "Name(arg,arg,...)": numbers in decimal, pointers as 0 (null) or 1, buffer pointers as the
// buffer's id, strings quoted. AddRef/Release are logged as "Release(device#1)". References the
// recording objects take or drop among themselves (the device holding its stream buffer and its
// Direct3D object) are counted but not logged.
//
// Objects. Each kind is numbered from 1 in creation order. The recorder owns their memory until
// it goes, so a call through a dangling pointer is reported as a fault instead of crashing; every
// object therefore has to be released before the recorder is destroyed (declare it first).
//
// Faults: misuse that the real runtime would reject or that would crash it: Release with no
// reference left, any call on a destroyed object, Lock while locked or out of range, Unlock when
// not locked, BeginScene twice, EndScene or DrawPrimitive outside a scene, a draw that reads past
// the end of the bound buffer or from a locked one, a foreign object pointer. Each adds a
// sentence to Faults() and the call returns D3DERR_INVALIDCALL (or 0 for Release).
//
// Failure on request. Calls of each Op are counted from 1 over the recorder's life (Count()).
// Fail(op, n, code) makes the n-th call return `code`; FailFrom(op, n, code) every call from the
// n-th on. A failed call has no effect: out-pointers are set to null, nothing is bound or drawn.
// For Direct3DCreate8 the code is ignored and the call returns null.
//
// Behaviour without failures: CheckDeviceType succeeds for adapter 0, HAL and accepted formats
// (AcceptFormats), else D3DERR_NOTAVAILABLE. CreateDevice returns D3DERR_INVALIDCALL for a
// full-screen request with an unaccepted format, a zero size or no focus window (so creating
// with D3DFMT_UNKNOWN fails, as on real hardware). Buffers start zeroed; Lock size 0 means "to
// the end". Render states start at ALPHABLENDENABLE 0, SRCBLEND ONE, DESTBLEND ZERO.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace testsupport {

enum class Op {
    Direct3DCreate8,
    CheckDeviceType,
    CreateDevice,
    CreateVertexBuffer,
    SetStreamSource,
    SetVertexShader,
    Clear,
    BeginScene,
    EndScene,
    SetRenderState,
    DrawPrimitive,
    Present,
    Lock,
    Unlock,
    AddRef,
    Release,
    // ScriptedOs
    GetSystemMetrics,
    GetTickCount,
    ShowCursor,
    MessageBox,
};
const char* OpName(Op op);

enum class Kind { kNone, kD3D, kDevice, kBuffer, kOs };
const char* KindName(Kind kind);

struct Call {
    Op op;
    Kind kind;                // what it was called on (None for Direct3DCreate8)
    int object;               // that object's id, 0 when not an object
    std::vector<double> args; // numeric arguments in order; pointers as 0/1 or object id
    std::string text;         // "Name(args)", as Transcript() gives it
    d3d8::HRESULT result;     // for AddRef/Release: the reference count returned
};

// What one successful DrawPrimitive read: the bytes of its vertices, copied at the draw.
struct Draw {
    int device;
    int buffer;
    d3d8::D3DPRIMITIVETYPE type;
    d3d8::UINT startVertex;
    d3d8::UINT primitiveCount;
    d3d8::UINT stride;
    std::vector<d3d8::BYTE> bytes;
    std::map<d3d8::DWORD, d3d8::DWORD> renderStates; // as set at the draw (defaults included)
};

struct ObjectState {
    Kind kind;
    int id;
    int refs = 1; // all references, the recording objects' own holds included
    bool alive = true;
};

struct BufferState : ObjectState {
    int device = 0;
    d3d8::UINT length = 0;
    d3d8::DWORD usage = 0, fvf = 0;
    d3d8::D3DPOOL pool = d3d8::D3DPOOL_DEFAULT;
    std::vector<d3d8::BYTE> bytes; // zero at creation
    bool locked = false;
};

struct DeviceState : ObjectState {
    int d3d = 0;
    d3d8::HWND focusWindow = 0;
    d3d8::DWORD behaviorFlags = 0;
    d3d8::D3DPRESENT_PARAMETERS presentParams{};
    int streamBuffer = 0; // stream 0's buffer id, 0 if none
    d3d8::UINT stride = 0;
    d3d8::DWORD vertexShader = 0;
    std::map<d3d8::DWORD, d3d8::DWORD> renderStates; // starts with the blend defaults
    bool inScene = false;
    int presents = 0;
};

class Recorder {
  public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The entry point; RecordingDirect3DCreate8 calls this on the installed recorder.
    // SDK versions other than 120 get null, as from the real runtime.
    d3d8::IDirect3D8* Direct3DCreate8(d3d8::UINT sdkVersion);

    // --- log
    const std::vector<Call>& log() const { return log_; }
    // Text forms of the logged calls, all of them or only those of the given ops.
    std::vector<std::string> Transcript() const;
    std::vector<std::string> Transcript(std::initializer_list<Op> only) const;
    std::vector<Op> Ops() const;
    // Empties the log and the draw snapshots; counts, objects and failure rules stay.
    void ClearLog();
    // Calls of `op` so far, over the recorder's life.
    int Count(Op op) const;

    // --- objects
    int Created(Kind kind) const;
    int Live(Kind kind) const;
    int References(Kind kind) const; // outstanding references of the live objects of a kind
    bool AllReleased() const;        // nothing of any kind alive
    const ObjectState& Direct3D(int id) const;
    const DeviceState& Device(int id) const;
    const BufferState& Buffer(int id) const;
    const std::vector<std::string>& faults() const { return faults_; }

    // --- failure on request
    void Fail(Op op, int n, d3d8::HRESULT code);
    void FailFrom(Op op, int n, d3d8::HRESULT code);
    void FailNext(Op op, d3d8::HRESULT code) { Fail(op, Count(op) + 1, code); }
    void ClearFailures() { rules_.clear(); }

    // --- behaviour
    // Formats CheckDeviceType and CreateDevice accept (default: D3DFMT_X8R8G8B8 only).
    void AcceptFormats(std::vector<d3d8::D3DFORMAT> formats) { formats_ = std::move(formats); }
    bool Accepts(d3d8::D3DFORMAT format) const;

    // --- draws
    const std::vector<Draw>& draws() const { return draws_; }

    // For ScriptedOs (and any other test double that shares this log): logs a call of `op`
    // with the given text (default: the numbers) and returns the code requested for it.
    d3d8::HRESULT Note(Op op, std::vector<double> args, std::string text = {});

    // Called with every call as it is logged, before it takes effect: lets a test look at the
    // program's state at the moment of a call ("the arrays are filled before any device call").
    // The hook must make no recorded calls itself.
    void OnCall(std::function<void(const Call&)> hook) { hook_ = std::move(hook); }

  private:
    class RecD3D;
    class RecDevice;
    class RecBuffer;
    friend class RecD3D;
    friend class RecDevice;
    friend class RecBuffer;

    struct Rule {
        Op op;
        int from, to; // calls n with from <= n <= to
        d3d8::HRESULT code;
    };
    // Logs a call; returns the injected failure, or D3DERR_INVALIDCALL for a call on a dead
    // object, or S_OK. `index` receives the log entry so the caller can set the final result.
    d3d8::HRESULT Begin(Op op, ObjectState* on, std::vector<double> args, std::string text,
                        std::size_t& index);
    int Push(Call call, std::size_t& index); // returns the call's number among its op's
    d3d8::HRESULT Finish(std::size_t index, d3d8::HRESULT result);
    d3d8::HRESULT Fault(std::size_t index, std::string what);

    d3d8::ULONG AddRefFrom(ObjectState& s);
    d3d8::ULONG ReleaseFrom(ObjectState& s);
    void Hold(ObjectState& s);
    void Drop(ObjectState& s);
    void Destroy(ObjectState& s);

    RecBuffer* FindBuffer(d3d8::IDirect3DVertexBuffer8* p);
    const ObjectState& StateOf(Kind kind, int id) const;

    std::vector<Call> log_;
    std::vector<Draw> draws_;
    std::vector<std::string> faults_;
    std::vector<Rule> rules_;
    std::map<Op, int> counts_;
    std::vector<d3d8::D3DFORMAT> formats_{d3d8::D3DFMT_X8R8G8B8};
    std::vector<std::unique_ptr<RecD3D>> d3ds_;
    std::vector<std::unique_ptr<RecDevice>> devices_;
    std::vector<std::unique_ptr<RecBuffer>> buffers_;
    std::function<void(const Call&)> hook_;
};

// Makes `rec` the recorder RecordingDirect3DCreate8 creates from, for this object's scope
// (the previous one comes back after). One at a time; tests are single-threaded.
class InstallRecorder {
  public:
    explicit InstallRecorder(Recorder& rec);
    ~InstallRecorder();
    InstallRecorder(const InstallRecorder&) = delete;
    InstallRecorder& operator=(const InstallRecorder&) = delete;

  private:
    Recorder* previous_;
};

// A d3d8::PFN_Direct3DCreate8: a new Direct3D object of the installed recorder, null if none.
d3d8::IDirect3D8* RecordingDirect3DCreate8(d3d8::UINT sdkVersion);

// The number of vertices `count` primitives of `type` use.
d3d8::UINT VertexCount(d3d8::D3DPRIMITIVETYPE type, d3d8::UINT count);

} // namespace testsupport
