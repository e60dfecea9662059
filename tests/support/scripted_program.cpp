/*
 * Runs the form, application and scripted window system as one program and answers questions about
 * the outcome. BoxingOs forwards to the scripted OS services but wraps a message box in a modal
 * section and queues the focus events it causes. Create must come before Run, and the queries read
 * the logs those calls fill.
 */
#include "tests/support/scripted_program.h"

#include <algorithm>

#include "scene/scene_state.h"

namespace testsupport {

using E = vcl::WindowEventType;

int BoxingOs::GetSystemMetrics(int index) {
    return program_.scripted.GetSystemMetrics(index);
}

std::uint32_t BoxingOs::GetTickCount() {
    return program_.scripted.GetTickCount();
}

int BoxingOs::ShowCursor(bool show) {
    return program_.scripted.ShowCursor(show);
}

int BoxingOs::MessageBox(d3d8::HWND owner, const char* text, const char* caption, unsigned type) {
    program_.app.BeginModal();
    const int rc = program_.scripted.MessageBox(owner, text, caption, type);
    // The scripted call has already recorded this box, so back() is the one being shown.
    if (program_.onBox) program_.onBox(program_.scripted.messageBoxes().back());
    if (program_.boxFocus != BoxFocus::kKeeps) program_.ws.Queue(On1(E::kFocusLost));
    if (program_.boxFocus == BoxFocus::kTakesBack) program_.ws.Queue(On1(E::kFocusGained));
    program_.app.EndModal();
    return rc;
}

Program::Program() {
    rosette::ResetSceneState();
    rec.OnCall([this](const Call& call) { ws.Note(call.text); });
}

Program::~Program() {
    Destroy();
}

void Program::Destroy() {
    // The probe is registered with the application, so it goes while app still exists; a second
    // reset does nothing.
    after.reset();
    app.DestroyForms();
}

void Program::Create() {
    app.CreateForm(form, &RecordingDirect3DCreate8, os);
    after = std::make_unique<vcl::TApplicationEvents>(app);
}

void Program::Run(std::vector<std::vector<vcl::WindowEvent>> batches) {
    ws.Script(std::move(batches));
    app.Run();
}

std::vector<std::string> Program::Captions() const {
    std::vector<std::string> captions;
    for (const auto& box : scripted.messageBoxes())
        captions.push_back(box.caption);
    return captions;
}

int Program::HeldReferences() const {
    // Reads through form, which is null until Create has run.
    return (form->FD3D ? 1 : 0) + (form->FDevice ? 1 : 0) + (form->FVertexBuffer ? 1 : 0);
}

int Program::LiveObjects() const {
    return rec.Live(Kind::kD3D) + rec.Live(Kind::kDevice) + rec.Live(Kind::kBuffer);
}

bool Program::EndedByEscape() const {
    const auto& log = ws.log();
    return app.Terminated() && std::find(log.begin(), log.end(), "script ended") == log.end();
}

std::ptrdiff_t Program::Index(const std::string& prefix, int n) const {
    const auto& log = ws.log();
    // The countdown moves only on a match: with n = 2 and entries "A(1)", "B", "A(2)", prefix "A("
    // gives 2.
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind(prefix, 0) == 0 && --n == 0) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

} // namespace testsupport
