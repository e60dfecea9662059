// The recording runtime: three small object classes that log through their Recorder, which owns
// them, counts their references and decides every result.
#include "tests/support/recording_device.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace testsupport {

using namespace d3d8;

namespace {

// Not owned. Null means no recorder is installed, and RecordingDirect3DCreate8 then returns null
// without logging anything.
Recorder* g_current = nullptr;

std::string Number(double v) {
    char text[32];
    if (v == std::floor(v) && std::fabs(v) < 1e18)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    else
        std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Gives names such as "buffer#1". Tests compare fault sentences and Release lines with this form
// word for word.
std::string Name(const ObjectState& s) {
    return std::string(KindName(s.kind)) + "#" + Number(s.id);
}

// Reduces a pointer to null or not null, because real addresses differ between runs and could not
// be compared in a transcript.
double Ptr(const void* p) {
    return p != nullptr ? 1.0 : 0.0;
}

} // namespace

// The strings become the start of each default log text, and tests match them exactly, so changing
// one changes expected transcripts. A new Op needs a case here, or its calls are logged as "?".
const char* OpName(Op op) {
    switch (op) {
    case Op::Direct3DCreate8:
        return "Direct3DCreate8";
    case Op::CheckDeviceType:
        return "CheckDeviceType";
    case Op::CreateDevice:
        return "CreateDevice";
    case Op::CreateVertexBuffer:
        return "CreateVertexBuffer";
    case Op::SetStreamSource:
        return "SetStreamSource";
    case Op::SetVertexShader:
        return "SetVertexShader";
    case Op::Clear:
        return "Clear";
    case Op::BeginScene:
        return "BeginScene";
    case Op::EndScene:
        return "EndScene";
    case Op::SetRenderState:
        return "SetRenderState";
    case Op::DrawPrimitive:
        return "DrawPrimitive";
    case Op::Present:
        return "Present";
    case Op::Lock:
        return "Lock";
    case Op::Unlock:
        return "Unlock";
    case Op::AddRef:
        return "AddRef";
    case Op::Release:
        return "Release";
    case Op::GetSystemMetrics:
        return "GetSystemMetrics";
    case Op::GetTickCount:
        return "GetTickCount";
    case Op::ShowCursor:
        return "ShowCursor";
    case Op::MessageBox:
        return "MessageBox";
    }
    return "?";
}

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::kNone:
        return "none";
    case Kind::kD3D:
        return "d3d";
    case Kind::kDevice:
        return "device";
    case Kind::kBuffer:
        return "buffer";
    case Kind::kOs:
        return "os";
    }
    return "?";
}

// Two primitives need 6 vertices as a triangle list but 4 as a strip or fan, since each further
// triangle reuses two vertices. A type without a case gives 0, which DrawPrimitive refuses. A
// strip of 0 primitives still gives 2, so callers have to check the count themselves.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT count) {
    switch (type) {
    case D3DPT_POINTLIST:
        return count;
    case D3DPT_LINELIST:
        return 2 * count;
    case D3DPT_LINESTRIP:
        return count + 1;
    case D3DPT_TRIANGLELIST:
        return 3 * count;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return count + 2;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------

class Recorder::RecBuffer final : public IDirect3DVertexBuffer8 {
  public:
    // The recorder must outlive this object, which keeps only a reference to it. Recorder owns the
    // object in turn, so that holds by construction.
    RecBuffer(Recorder& rec, BufferState state) : s_(std::move(state)), rec_(rec) {}
    ULONG AddRef() override { return rec_.AddRefFrom(s_); }
    ULONG Release() override { return rec_.ReleaseFrom(s_); }

    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override {
        std::size_t i;
        // Cleared before Begin, so that a failure on request or a dead buffer also leaves the
        // caller with null.
        if (data != nullptr) *data = nullptr;
        if (HRESULT hr =
                rec_.Begin(Op::Lock, &s_, {double(offset), double(size), double(flags)}, {}, i);
            FAILED(hr))
            return hr;
        // Argument checks come after Begin so that a misused call is still logged and counted. All
        // the methods here follow this order: Begin, then checks, then the effect, then Finish.
        if (data == nullptr) return rec_.Fault(i, "Lock of " + Name(s_) + " without out-pointer");
        if (s_.locked) return rec_.Fault(i, "Lock of " + Name(s_) + " while locked");
        // Size 0 means up to the end. For 100 bytes, offset 90 and size 20 give end 110, which is
        // past the length. The sum can also wrap: with a 32-bit UINT, offset 90 and size
        // 4294967290 give 84, and only the test end < offset catches that.
        const UINT end = size == 0 ? s_.length : offset + size;
        if (offset > s_.length || end > s_.length || end < offset)
            return rec_.Fault(i, "Lock of " + Name(s_) + " at " + Number(offset) + "+" +
                                     Number(size) + " past its " + Number(s_.length) + " bytes");
        // Set only once every check has passed, so a refused Lock needs no Unlock. The pointer
        // handed out goes straight into bytes, which must therefore not be resized while the
        // buffer exists.
        s_.locked = true;
        *data = s_.bytes.data() + offset;
        return rec_.Finish(i, D3D_OK);
    }

    HRESULT Unlock() override {
        std::size_t i;
        if (HRESULT hr = rec_.Begin(Op::Unlock, &s_, {}, {}, i); FAILED(hr)) return hr;
        if (!s_.locked) return rec_.Fault(i, "Unlock of " + Name(s_) + " while not locked");
        s_.locked = false;
        return rec_.Finish(i, D3D_OK);
    }

    // Public so that Recorder and RecDevice can reach the state behind an interface pointer.
    BufferState s_;

  private:
    Recorder& rec_;
};

class Recorder::RecDevice final : public IDirect3DDevice8 {
  public:
    RecDevice(Recorder& rec, DeviceState state) : s_(std::move(state)), rec_(rec) {}
    ULONG AddRef() override { return rec_.AddRefFrom(s_); }
    ULONG Release() override { return rec_.ReleaseFrom(s_); }

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** out) override {
        std::size_t i;
        if (out != nullptr) *out = nullptr;
        if (HRESULT hr =
                rec_.Begin(Op::CreateVertexBuffer, &s_,
                           {double(length), double(usage), double(fvf), double(pool)}, {}, i);
            FAILED(hr))
            return hr;
        if (out == nullptr) return rec_.Fault(i, "CreateVertexBuffer without out-pointer");
        // A plain refusal: Finish records the error code but adds nothing to the faults. Fault is
        // kept for misuse that a test should hear about even when the program ignores the result.
        if (length == 0) return rec_.Finish(i, D3DERR_INVALIDCALL);
        BufferState b;
        b.kind = Kind::kBuffer;
        // Ids are the vector position plus one, which works because objects are not erased when
        // they die. Every lookup with at(id - 1) relies on this, and id 0 stays free to mean none.
        b.id = static_cast<int>(rec_.buffers_.size()) + 1;
        b.device = s_.id;
        b.length = length;
        b.usage = usage;
        b.fvf = fvf;
        b.pool = pool;
        b.bytes.assign(length, 0);
        // Held by unique_ptr, so the address given to the caller stays valid when the vector
        // grows.
        rec_.buffers_.push_back(std::make_unique<RecBuffer>(rec_, std::move(b)));
        *out = rec_.buffers_.back().get();
        return rec_.Finish(i, D3D_OK);
    }

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* data, UINT stride) override {
        std::size_t i;
        // Looked up before Begin because the logged argument is the buffer's id.
        RecBuffer* b = rec_.FindBuffer(data);
        // A known buffer logs its id, null logs 0 and a foreign pointer logs -1, so the three can
        // be told apart in the transcript.
        const double id = b != nullptr ? b->s_.id : Ptr(data) * -1;
        if (HRESULT hr =
                rec_.Begin(Op::SetStreamSource, &s_, {double(stream), id, double(stride)}, {}, i);
            FAILED(hr))
            return hr;
        // Only stream 0 is modelled. Other streams are refused before the buffer pointer is
        // judged.
        if (stream != 0) return rec_.Finish(i, D3DERR_INVALIDCALL);
        if (data != nullptr && b == nullptr)
            return rec_.Fault(i, "SetStreamSource with a buffer that is not the recorder's");
        if (b != nullptr && !b->s_.alive)
            return rec_.Fault(i, "SetStreamSource with destroyed " + Name(b->s_));
        if (b != nullptr && b->s_.device != s_.id)
            return rec_.Fault(i, "SetStreamSource of " + Name(b->s_) + " on " + Name(s_));
        // The new hold is taken before the old one is dropped. If the same buffer is bound again
        // and the device has its last reference, the opposite order would take the count from 1 to
        // 0 and destroy the buffer being bound.
        if (b != nullptr) rec_.Hold(b->s_);
        if (s_.streamBuffer != 0) rec_.Drop(rec_.buffers_.at(s_.streamBuffer - 1)->s_);
        // Null data unbinds: the old hold is gone, the id becomes 0, and a later DrawPrimitive
        // faults for want of a stream source.
        s_.streamBuffer = b != nullptr ? b->s_.id : 0;
        s_.stride = stride;
        return rec_.Finish(i, D3D_OK);
    }

    HRESULT SetVertexShader(DWORD handle) override {
        std::size_t i;
        if (HRESULT hr = rec_.Begin(Op::SetVertexShader, &s_, {double(handle)}, {}, i); FAILED(hr))
            return hr;
        s_.vertexShader = handle;
        return rec_.Finish(i, D3D_OK);
    }

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override {
        std::size_t i;
        if (HRESULT hr = rec_.Begin(Op::Clear, &s_,
                                    {double(count), Ptr(rects), double(flags), double(color),
                                     double(z), double(stencil)},
                                    {}, i);
            FAILED(hr))
            return hr;
        // No depth-stencil buffer is ever created here, so only the target can be cleared.
        if ((count != 0 && rects == nullptr) || (flags & ~D3DCLEAR_TARGET) != 0 || flags == 0)
            return rec_.Finish(i, D3DERR_INVALIDCALL);
        return rec_.Finish(i, D3D_OK);
    }

    HRESULT BeginScene() override {
        std::size_t i;
        // A failure on request returns here and leaves inScene as it was, so a failed BeginScene
        // does not open a scene.
        if (HRESULT hr = rec_.Begin(Op::BeginScene, &s_, {}, {}, i); FAILED(hr)) return hr;
        if (s_.inScene) return rec_.Fault(i, "BeginScene on " + Name(s_) + " inside a scene");
        s_.inScene = true;
        return rec_.Finish(i, D3D_OK);
    }

    HRESULT EndScene() override {
        std::size_t i;
        if (HRESULT hr = rec_.Begin(Op::EndScene, &s_, {}, {}, i); FAILED(hr)) return hr;
        if (!s_.inScene) return rec_.Fault(i, "EndScene on " + Name(s_) + " outside a scene");
        s_.inScene = false;
        return rec_.Finish(i, D3D_OK);
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        std::size_t i;
        if (HRESULT hr = rec_.Begin(Op::SetRenderState, &s_, {double(state), double(value)}, {}, i);
            FAILED(hr))
            return hr;
        // Adds the state or overwrites it. The value is not checked, and it shows up in the
        // snapshot of each later successful draw.
        s_.renderStates[state] = value;
        return rec_.Finish(i, D3D_OK);
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
        std::size_t i;
        if (HRESULT hr = rec_.Begin(Op::DrawPrimitive, &s_,
                                    {double(type), double(start), double(count)}, {}, i);
            FAILED(hr))
            return hr;
        if (!s_.inScene) return rec_.Fault(i, "DrawPrimitive on " + Name(s_) + " outside a scene");
        if (s_.streamBuffer == 0) return rec_.Fault(i, "DrawPrimitive with no stream source");
        // The binding is kept as an id, so the buffer's current state is read at the draw and not
        // at SetStreamSource.
        const BufferState& b = rec_.buffers_.at(s_.streamBuffer - 1)->s_;
        if (b.locked) return rec_.Fault(i, "DrawPrimitive from locked " + Name(b));
        const UINT vertices = VertexCount(type, count);
        // Count is tested on its own because strips and fans of 0 primitives still give a vertex
        // number above 0.
        if (count == 0 || vertices == 0) return rec_.Finish(i, D3DERR_INVALIDCALL);
        // The factor 1ull makes the products 64 bits wide, so a large start or count cannot wrap
        // to a small offset and slip past the range check. With stride 20, start 1 and a list of 2
        // triangles, first is 20 and bytes is 120; the sum of 140 exceeds a buffer of 100.
        const unsigned long long first = 1ull * start * s_.stride;
        const unsigned long long bytes = 1ull * vertices * s_.stride;
        if (first + bytes > b.length)
            return rec_.Fault(i, "DrawPrimitive reads " + Number(double(first + bytes)) +
                                     " bytes of " + Name(b) + "'s " + Number(b.length));
        // Copies the vertex bytes and the render states, so a later Lock or SetRenderState leaves
        // the snapshot unchanged. The range check above is what keeps both iterators inside the
        // buffer.
        rec_.draws_.push_back(
            Draw{s_.id, b.id, type, start, count, s_.stride,
                 std::vector<BYTE>(b.bytes.begin() + static_cast<std::ptrdiff_t>(first),
                                   b.bytes.begin() + static_cast<std::ptrdiff_t>(first + bytes)),
                 s_.renderStates});
        return rec_.Finish(i, D3D_OK);
    }

    HRESULT Present(const RECT* source, const RECT* dest, HWND window,
                    const RGNDATA* dirty) override {
        std::size_t i;
        if (HRESULT hr = rec_.Begin(Op::Present, &s_,
                                    {Ptr(source), Ptr(dest), double(window), Ptr(dirty)}, {}, i);
            FAILED(hr))
            return hr;
        if (s_.inScene) return rec_.Fault(i, "Present on " + Name(s_) + " inside a scene");
        // Counts successful presents only; Count(Op::Present) includes the failed ones.
        ++s_.presents;
        return rec_.Finish(i, D3D_OK);
    }

    DeviceState s_;

  private:
    Recorder& rec_;
};

class Recorder::RecD3D final : public IDirect3D8 {
  public:
    RecD3D(Recorder& rec, ObjectState state) : s_(state), rec_(rec) {}
    ULONG AddRef() override { return rec_.AddRefFrom(s_); }
    ULONG Release() override { return rec_.ReleaseFrom(s_); }

    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT backBuffer,
                            BOOL windowed) override {
        std::size_t i;
        if (HRESULT hr = rec_.Begin(Op::CheckDeviceType, &s_,
                                    {double(adapter), double(type), double(display),
                                     double(backBuffer), double(windowed)},
                                    {}, i);
            FAILED(hr))
            return hr;
        // A wrong adapter is an invalid call, while an unsupported type or format is merely not
        // available. The adapter is tested first, so it decides when both are wrong.
        if (adapter != D3DADAPTER_DEFAULT) return rec_.Finish(i, D3DERR_INVALIDCALL);
        const bool ok = type == D3DDEVTYPE_HAL && rec_.Accepts(display) && rec_.Accepts(backBuffer);
        return rec_.Finish(i, ok ? D3D_OK : D3DERR_NOTAVAILABLE);
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out) override {
        std::size_t i;
        if (out != nullptr) *out = nullptr;
        if (HRESULT hr = rec_.Begin(
                Op::CreateDevice, &s_,
                {double(adapter), double(type), double(focus), double(flags), Ptr(params)}, {}, i);
            FAILED(hr))
            return hr;
        if (out == nullptr) return rec_.Fault(i, "CreateDevice without out-pointer");
        if (params == nullptr || adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL)
            return rec_.Finish(i, D3DERR_INVALIDCALL);
        // Only full-screen requests need an accepted format, a size and a focus window. A windowed
        // request skips all of these checks.
        if (!params->Windowed &&
            (!rec_.Accepts(params->BackBufferFormat) || params->BackBufferWidth == 0 ||
             params->BackBufferHeight == 0 || focus == 0))
            return rec_.Finish(i, D3DERR_INVALIDCALL);
        DeviceState d;
        d.kind = Kind::kDevice;
        d.id = static_cast<int>(rec_.devices_.size()) + 1;
        d.d3d = s_.id;
        d.focusWindow = focus;
        d.behaviorFlags = flags;
        // Copied by value, so the caller's structure may go out of scope after the call.
        d.presentParams = *params;
        // Seeded here so that draw snapshots contain the blend states even if the program never
        // sets them.
        d.renderStates = {{D3DRS_ALPHABLENDENABLE, FALSE},
                          {D3DRS_SRCBLEND, D3DBLEND_ONE},
                          {D3DRS_DESTBLEND, D3DBLEND_ZERO}};
        rec_.Hold(s_); // a device keeps its Direct3D object
        rec_.devices_.push_back(std::make_unique<RecDevice>(rec_, std::move(d)));
        *out = rec_.devices_.back().get();
        return rec_.Finish(i, D3D_OK);
    }

    ObjectState s_;

  private:
    Recorder& rec_;
};

// ---------------------------------------------------------------------------------------------

Recorder::Recorder() = default;
// Defaulted here and not in the header, because destroying the unique_ptr members needs the
// complete RecD3D, RecDevice and RecBuffer classes.
Recorder::~Recorder() = default;

// There is no object to call on yet, so the log entry has kind kNone and object 0. Both failure
// paths return null and leave their code in the entry; success keeps the D3D_OK that Begin logged.
IDirect3D8* Recorder::Direct3DCreate8(UINT sdkVersion) {
    std::size_t i;
    if (FAILED(Begin(Op::Direct3DCreate8, nullptr, {double(sdkVersion)}, {}, i))) return nullptr;
    if (sdkVersion != D3D_SDK_VERSION) {
        Finish(i, E_FAIL);
        return nullptr;
    }
    ObjectState s{Kind::kD3D, static_cast<int>(d3ds_.size()) + 1};
    d3ds_.push_back(std::make_unique<RecD3D>(*this, s));
    return d3ds_.back().get();
}

std::vector<std::string> Recorder::Transcript() const {
    std::vector<std::string> out;
    for (const Call& c : log_)
        out.push_back(c.text);
    return out;
}

// Keeps the order of the calls, not the order of the ops in the list. An op listed twice has its
// calls returned twice.
std::vector<std::string> Recorder::Transcript(std::initializer_list<Op> only) const {
    std::vector<std::string> out;
    for (const Call& c : log_)
        for (Op op : only)
            if (c.op == op) out.push_back(c.text);
    return out;
}

std::vector<Op> Recorder::Ops() const {
    std::vector<Op> out;
    for (const Call& c : log_)
        out.push_back(c.op);
    return out;
}

// Do not call this from the OnCall hook: the call being logged still holds an index into log_ that
// Finish will use.
void Recorder::ClearLog() {
    log_.clear();
    draws_.clear();
}

int Recorder::Count(Op op) const {
    auto it = counts_.find(op);
    return it == counts_.end() ? 0 : it->second;
}

// Includes dead objects, as they stay in the vectors. Kinds that are not stored here give 0, which
// makes Live and References skip their loops.
int Recorder::Created(Kind kind) const {
    switch (kind) {
    case Kind::kD3D:
        return static_cast<int>(d3ds_.size());
    case Kind::kDevice:
        return static_cast<int>(devices_.size());
    case Kind::kBuffer:
        return static_cast<int>(buffers_.size());
    default:
        return 0;
    }
}

// Every kind other than kD3D and kDevice is looked up as a buffer, so callers keep id within 1 to
// Created(kind).
const ObjectState& Recorder::StateOf(Kind kind, int id) const {
    if (kind == Kind::kD3D) return Direct3D(id);
    if (kind == Kind::kDevice) return Device(id);
    return Buffer(id);
}

int Recorder::Live(Kind kind) const {
    int n = 0;
    for (int id = 1; id <= Created(kind); ++id)
        n += StateOf(kind, id).alive ? 1 : 0;
    return n;
}

int Recorder::References(Kind kind) const {
    int n = 0;
    for (int id = 1; id <= Created(kind); ++id) {
        const ObjectState& s = StateOf(kind, id);
        n += s.alive ? s.refs : 0;
    }
    return n;
}

bool Recorder::AllReleased() const {
    return Live(Kind::kD3D) == 0 && Live(Kind::kDevice) == 0 && Live(Kind::kBuffer) == 0;
}

// An id that was not handed out, 0 included, makes at() throw std::out_of_range. The reference
// stays valid after the object dies, so tests can inspect released objects.
const ObjectState& Recorder::Direct3D(int id) const {
    return d3ds_.at(id - 1)->s_;
}
const DeviceState& Recorder::Device(int id) const {
    return devices_.at(id - 1)->s_;
}
const BufferState& Recorder::Buffer(int id) const {
    return buffers_.at(id - 1)->s_;
}

// A rule for a single call: from and to are both n. Numbers count from the recorder's start, so
// after two Presents, n = 3 means the next one.
void Recorder::Fail(Op op, int n, HRESULT code) {
    rules_.push_back({op, n, n, code});
}
void Recorder::FailFrom(Op op, int n, HRESULT code) {
    rules_.push_back({op, n, INT_MAX, code});
}

bool Recorder::Accepts(D3DFORMAT format) const {
    for (D3DFORMAT f : formats_)
        if (f == format) return true;
    return false;
}

// Logged without an object, so the dead-object check does not apply. The index is dropped, and the
// entry's result stays as Begin left it.
HRESULT Recorder::Note(Op op, std::vector<double> args, std::string text) {
    std::size_t i;
    return Begin(op, nullptr, std::move(args), std::move(text), i);
}

HRESULT Recorder::Begin(Op op, ObjectState* on, std::vector<double> args, std::string text,
                        std::size_t& index) {
    // Built from args before they are moved into the Call below, giving for example
    // "Lock(90,20,0)".
    if (text.empty()) {
        text = std::string(OpName(op)) + "(";
        for (std::size_t k = 0; k < args.size(); ++k)
            text += (k ? "," : "") + Number(args[k]);
        text += ")";
    }
    const int n = Push(Call{op, on != nullptr ? on->kind : Kind::kNone, on != nullptr ? on->id : 0,
                            std::move(args), std::move(text), D3D_OK},
                       index);
    // Checked before the rules, so a call on a dead object is reported as a fault even when a
    // failure was requested for it.
    if (on != nullptr && !on->alive)
        return Fault(index, std::string(OpName(op)) + " on destroyed " + Name(*on));
    // The latest matching rule wins, so a test can override an earlier one.
    for (auto it = rules_.rbegin(); it != rules_.rend(); ++it)
        if (it->op == op && it->from <= n && n <= it->to) return Finish(index, it->code);
    // Not yet the final result: the caller goes on to its own checks and closes the entry with
    // Finish or Fault.
    return D3D_OK;
}

// The number starts at 1 for each op and is what the rules compare with. The index is taken before
// push_back, so it points at the new entry. The hook runs while the result is still the initial
// value.
int Recorder::Push(Call call, std::size_t& index) {
    const int n = ++counts_[call.op];
    index = log_.size();
    log_.push_back(std::move(call));
    if (hook_) hook_(log_.back());
    return n;
}

HRESULT Recorder::Finish(std::size_t index, HRESULT result) {
    log_[index].result = result;
    return result;
}

HRESULT Recorder::Fault(std::size_t index, std::string what) {
    faults_.push_back(std::move(what));
    return Finish(index, D3DERR_INVALIDCALL);
}

// Uses Push and not Begin, so failure rules have no influence on AddRef and Release, although both
// are counted.
ULONG Recorder::AddRefFrom(ObjectState& s) {
    std::size_t i;
    Push(Call{Op::AddRef, s.kind, s.id, {}, "AddRef(" + Name(s) + ")", 0}, i);
    if (!s.alive) {
        faults_.push_back("AddRef of destroyed " + Name(s));
        return 0;
    }
    return static_cast<ULONG>(Finish(i, ++s.refs));
}

ULONG Recorder::ReleaseFrom(ObjectState& s) {
    std::size_t i;
    Push(Call{Op::Release, s.kind, s.id, {}, "Release(" + Name(s) + ")", 0}, i);
    if (!s.alive || s.refs <= 0) {
        faults_.push_back("Release of " + Name(s) + " with no reference left");
        return 0;
    }
    // Destroying at zero leaves the object's memory in place, so s can still be read for the
    // result.
    if (--s.refs == 0) Destroy(s);
    return static_cast<ULONG>(Finish(i, s.refs));
}

void Recorder::Hold(ObjectState& s) {
    ++s.refs;
}

// Counterpart of Hold. The program can release more than it owns and kill an object that is still
// held; the check turns that into a fault and keeps the count from going below 0.
void Recorder::Drop(ObjectState& s) {
    if (!s.alive || s.refs <= 0) {
        faults_.push_back("internal hold on " + Name(s) + " dropped after it was destroyed");
        return;
    }
    if (--s.refs == 0) Destroy(s);
}

// Marks the object dead and passes on what it held. Only devices hold others. With a bound buffer
// and a Direct3D object at 2 references each, the device's last Release brings both to 1; if the
// program had already released its own, both die here too. Those are not devices, so the chain
// ends after one step.
void Recorder::Destroy(ObjectState& s) {
    s.alive = false;
    if (s.kind != Kind::kDevice) return;
    // The cast relies on kind kDevice being given only to a DeviceState, as CreateDevice does.
    auto& d = static_cast<DeviceState&>(s);
    if (d.streamBuffer != 0) Drop(buffers_.at(d.streamBuffer - 1)->s_);
    d.streamBuffer = 0;
    Drop(d3ds_.at(d.d3d - 1)->s_);
}

// Compares addresses only and does not read through p, so a foreign pointer can be passed. Dead
// buffers are found as well, and the caller has to check alive.
Recorder::RecBuffer* Recorder::FindBuffer(IDirect3DVertexBuffer8* p) {
    for (auto& b : buffers_)
        if (b.get() == p) return b.get();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

InstallRecorder::InstallRecorder(Recorder& rec) : previous_(g_current) {
    g_current = &rec;
}
// Restoring the saved pointer works only if nested installs end in reverse order, as local objects
// do.
InstallRecorder::~InstallRecorder() {
    g_current = previous_;
}

IDirect3D8* RecordingDirect3DCreate8(UINT sdkVersion) {
    return g_current != nullptr ? g_current->Direct3DCreate8(sdkVersion) : nullptr;
}

} // namespace testsupport
