#include "tests/e2e/wayland_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace e2e {

namespace {

constexpr std::uint32_t kDisplayId = 1;
constexpr std::uint16_t kGetRegistry = 1; // wl_display's request
constexpr std::uint16_t kGlobal = 0;      // wl_registry's events
constexpr std::uint16_t kGlobalRemove = 1;
constexpr std::size_t kHeader = 8;
// libwayland reads at most 28 descriptors a message (MAX_FDS_OUT); more in one write are lost.
constexpr std::size_t kFdsPerWrite = 28;

std::uint32_t Word(std::string_view m, std::size_t at) {
    std::uint32_t word = 0;
    std::memcpy(&word, m.data() + at, sizeof word);
    return word;
}

void CloseAll(std::vector<int>& fds) {
    for (int fd : fds)
        close(fd);
    fds.clear();
}

// All of `bytes`, the first pieces carrying `fds` (a few bytes each while more remain than a
// write takes), so that no descriptor reaches the reader after the message it belongs to.
bool WriteAll(int to, std::string_view bytes, std::vector<int>& fds) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t batch = std::min(fds.size(), kFdsPerWrite);
        std::size_t length = bytes.size() - at;
        if (fds.size() > batch) length = std::min<std::size_t>(length, 4);
        iovec io{const_cast<char*>(bytes.data() + at), length};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kFdsPerWrite)];
        if (batch > 0) {
            message.msg_control = control;
            message.msg_controllen = CMSG_SPACE(sizeof(int) * batch);
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int) * batch);
            std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * batch);
        }
        const ssize_t sent = sendmsg(to, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        for (std::size_t i = 0; i < batch; ++i)
            close(fds[i]);
        fds.erase(fds.begin(), fds.begin() + static_cast<std::ptrdiff_t>(batch));
        at += static_cast<std::size_t>(sent);
    }
    return true;
}

int UnixSocket() {
    return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

bool Address(const std::string& path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A write that cannot go on within 2 s ends the connection instead of the test.
void LimitWrites(int fd) {
    const timeval limit{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

} // namespace

bool GlobalFilter::Passes(Flow flow, std::string_view m) {
    const std::uint32_t object = Word(m, 0);
    const std::uint16_t opcode = static_cast<std::uint16_t>(Word(m, 4) & 0xFFFF);
    if (flow == Flow::kFromClient) {
        if (object == kDisplayId && opcode == kGetRegistry && m.size() >= kHeader + 4)
            registries_.insert(Word(m, kHeader));
        return true;
    }
    if (registries_.count(object) == 0 || m.size() < kHeader + 4) return true;
    const std::uint32_t name = Word(m, kHeader);
    if (opcode == kGlobalRemove) return hiddenNames_.count(name) == 0;
    if (opcode != kGlobal || m.size() < kHeader + 8) return true;
    const std::uint32_t length = Word(m, kHeader + 4);
    if (length == 0 || length > m.size() - kHeader - 8) return true;
    const std::string_view interface(m.data() + kHeader + 8, length - 1);
    if (interface != hidden_) return true;
    hiddenNames_.insert(name);
    ++hiddenCount_;
    return false;
}

std::string GlobalFilter::Pass(Flow flow, std::string_view bytes) {
    std::string& kept = kept_[flow == Flow::kFromClient ? 0 : 1];
    kept.append(bytes);
    std::string out;
    std::size_t at = 0;
    while (!broken_ && kept.size() - at >= kHeader) {
        const std::size_t size = Word(kept, at + 4) >> 16;
        if (size < kHeader || size % 4 != 0) {
            broken_ = true;
            break;
        }
        if (kept.size() - at < size) break;
        const std::string_view message(kept.data() + at, size);
        if (Passes(flow, message)) out.append(message);
        at += size;
    }
    kept.erase(0, at);
    return out;
}

long ReceiveWithFds(int fd, char* buffer, std::size_t size, std::vector<int>& fds,
                    bool* truncated) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 64)];
    iovec io{buffer, size};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (got < 0) return -1;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        const std::size_t first = fds.size();
        fds.resize(first + count);
        std::memcpy(fds.data() + first, CMSG_DATA(header), count * sizeof(int));
    }
    *truncated = (message.msg_flags & MSG_CTRUNC) != 0;
    return got;
}

bool RelayOnce(int from, int to, Flow flow, GlobalFilter& filter, std::vector<int>& fds) {
    char buffer[65536];
    bool truncated = false;
    const long got = ReceiveWithFds(from, buffer, sizeof buffer, fds, &truncated);
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    // Descriptors dropped by the kernel would be missing from a later message.
    if (got == 0 || truncated) return false;
    const std::string out =
        filter.Pass(flow, std::string_view(buffer, static_cast<std::size_t>(got)));
    if (filter.broken()) return false;
    return WriteAll(to, out, fds);
}

ViewporterHidingProxy::ViewporterHidingProxy(const std::string& runtimeDir,
                                             const std::string& upstream, const std::string& name)
    : name_(name), path_(runtimeDir + "/" + name), upstreamPath_(runtimeDir + "/" + upstream) {
    sockaddr_un address;
    if (!Address(path_, &address) || !Address(upstreamPath_, &address)) {
        error_ = "the proxy's socket path is too long: " + path_;
        return;
    }
    Address(path_, &address);
    unlink(path_.c_str());
    listener_ = UnixSocket();
    if (listener_ < 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0) {
        error_ = "cannot listen on " + path_ + ": " + std::strerror(errno);
        return;
    }
    // The compositor's clients run as the runtime directory's owner, who must be able to
    // connect to a socket made by the tests' own user.
    struct stat directory {};
    if (stat(runtimeDir.c_str(), &directory) != 0 ||
        (directory.st_uid != geteuid() &&
         chown(path_.c_str(), directory.st_uid, directory.st_gid) != 0) ||
        chmod(path_.c_str(), 0600) != 0) {
        error_ = "cannot hand " + path_ + " to the runtime directory's owner";
        return;
    }
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        error_ = "no pipe for the proxy's thread";
        return;
    }
    thread_ = std::thread([this] { Run(); });
}

ViewporterHidingProxy::~ViewporterHidingProxy() {
    if (thread_.joinable()) {
        const char stop = 1;
        while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0) close(fd);
    if (listener_ >= 0) unlink(path_.c_str());
}

void ViewporterHidingProxy::Run() {
    struct Connection {
        int client = -1, server = -1;
        GlobalFilter filter{"wp_viewporter"};
        std::vector<int> toServer, toClient;
        bool counted = false;

        ~Connection() {
            close(client);
            close(server);
            CloseAll(toServer);
            CloseAll(toClient);
        }
    };
    std::vector<std::unique_ptr<Connection>> connections;
    for (;;) {
        std::vector<pollfd> polled = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& c : connections) {
            polled.push_back({c->client, POLLIN, 0});
            polled.push_back({c->server, POLLIN, 0});
        }
        const int ready = poll(polled.data(), polled.size(), 500);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        if (polled[0].revents != 0) return;
        std::vector<std::unique_ptr<Connection>> ended;
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& c = *connections[i];
            const short fromClient = polled[2 + 2 * i].revents;
            const short fromServer = polled[3 + 2 * i].revents;
            bool open = true;
            if (fromClient != 0)
                open = RelayOnce(c.client, c.server, Flow::kFromClient, c.filter, c.toServer);
            if (open && fromServer != 0)
                open = RelayOnce(c.server, c.client, Flow::kFromServer, c.filter, c.toClient);
            if (!c.counted && c.filter.hidden() > 0) {
                c.counted = true;
                ++clientsHiddenFrom_;
            }
            if (!open) ended.push_back(std::move(connections[i]));
        }
        std::erase(connections, nullptr);
        ended.clear();
        if (polled[1].revents != 0) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            auto c = std::make_unique<Connection>();
            c->client = client;
            c->server = UnixSocket();
            sockaddr_un address;
            Address(upstreamPath_, &address);
            if (c->server < 0 ||
                connect(c->server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                continue; // the client sees its connection closed
            LimitWrites(c->client);
            LimitWrites(c->server);
            ++clients_;
            connections.push_back(std::move(c));
        }
    }
}

} // namespace e2e
