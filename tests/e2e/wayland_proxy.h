// A Wayland compositor without one global, for the e2e tests: a proxy between the program and a
// real compositor (headless sway) that hides an interface (wp_viewporter) from every registry
// its clients make and passes everything else on as it came, file descriptors included. It
// reads the wire format alone, without libwayland: a message is the object's id (32 bits), its
// size in bytes, header included, << 16 | its opcode (32 bits), then its arguments; a string is
// its length with the NUL (32 bits), then its bytes, padded to 4.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace e2e {

enum class Flow { kFromClient, kFromServer };

// One connection's messages, both ways: the registries the client asks for
// (wl_display.get_registry), and the globals of the hidden interface the compositor announces
// on them (wl_registry.global), which are left out, as is their global_remove.
class GlobalFilter {
  public:
    explicit GlobalFilter(std::string hidden) : hidden_(std::move(hidden)) {}

    // The whole messages of what was kept and `bytes`, those hidden left out; a message whose
    // end has not come yet is kept for the next call of its flow.
    std::string Pass(Flow flow, std::string_view bytes);

    // A message that cannot be one (shorter than its header, or a size not a multiple of 4):
    // the stream cannot be followed any further.
    bool broken() const { return broken_; }
    // The globals left out so far.
    int hidden() const { return hiddenCount_; }

  private:
    // Whether the whole message `m` goes on.
    bool Passes(Flow flow, std::string_view m);

    std::string hidden_;
    std::string kept_[2];
    std::set<std::uint32_t> registries_;
    std::set<std::uint32_t> hiddenNames_;
    int hiddenCount_ = 0;
    bool broken_ = false;
};

// What `fd` has to be read now, up to `size` bytes, without waiting: the count (0 at its end,
// -1 with errno), the descriptors that came with them appended to `fds`; `truncated` where the
// kernel dropped some for want of room.
long ReceiveWithFds(int fd, char* buffer, std::size_t size, std::vector<int>& fds, bool* truncated);

// What `from` has to be read now, through `filter`, written to `to` with the descriptors that
// came with it; those that came before the bytes that can go with them wait in `fds`. False
// when `from` was closed, a read or write failed, or the stream broke.
bool RelayOnce(int from, int to, Flow flow, GlobalFilter& filter, std::vector<int>& fds);

// Listens on `runtimeDir`/`name` (a WAYLAND_DISPLAY) and connects each client to the compositor
// at `runtimeDir`/`upstream`, through a GlobalFilter hiding wp_viewporter. One thread polls every
// connection; a connection ends when either side closes, and writes give up after 2 s, so that
// nothing it does can hang a test. The socket is the runtime directory owner's (the account
// the compositor and its clients run as).
class ViewporterHidingProxy {
  public:
    ViewporterHidingProxy(const std::string& runtimeDir, const std::string& upstream,
                          const std::string& name = "wayland-noviewporter");
    // Ends every connection and the thread, and removes the socket.
    ~ViewporterHidingProxy();
    ViewporterHidingProxy(const ViewporterHidingProxy&) = delete;
    ViewporterHidingProxy& operator=(const ViewporterHidingProxy&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }
    // Clients connected so far, and those of them a wp_viewporter global was hidden from.
    int clients() const { return clients_; }
    int clientsHiddenFrom() const { return clientsHiddenFrom_; }

  private:
    void Run();

    std::string name_;
    std::string path_;
    std::string upstreamPath_;
    std::string error_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<int> clients_{0};
    std::atomic<int> clientsHiddenFrom_{0};
    std::thread thread_;
};

} // namespace e2e
