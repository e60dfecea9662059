// The e2e tests' Wayland proxy without a compositor: its filter over hand-made messages, the
// descriptors it carries, and a whole connection through it to a stand-in server.
#include "tests/e2e/wayland_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

namespace e2e {
namespace {

std::string Words(std::initializer_list<std::uint32_t> words) {
    std::string out;
    for (std::uint32_t w : words)
        out.append(reinterpret_cast<const char*>(&w), sizeof w);
    return out;
}

std::string Message(std::uint32_t object, std::uint16_t opcode, const std::string& arguments) {
    const auto size = static_cast<std::uint32_t>(8 + arguments.size());
    return Words({object, size << 16 | opcode}) + arguments;
}

std::string String(const std::string& text) {
    std::string out = Words({static_cast<std::uint32_t>(text.size() + 1)}) + text;
    out.append(4 - text.size() % 4, '\0');
    return out;
}

std::string GetRegistry(std::uint32_t id) {
    return Message(1, 1, Words({id}));
}
std::string Global(std::uint32_t registry, std::uint32_t name, const std::string& interface) {
    return Message(registry, 0, Words({name}) + String(interface) + Words({1}));
}
std::string GlobalRemove(std::uint32_t registry, std::uint32_t name) {
    return Message(registry, 1, Words({name}));
}

struct FilterCase {
    const char* name;
    std::string fromClient;
    std::vector<std::string> fromServer; // one read each
    std::string passed;
    int hidden;
};

TEST(GlobalFilter, HidesViewporterFromRegistriesAlone) {
    const std::string viewporter = Global(2, 7, "wp_viewporter");
    const std::string output = Global(2, 3, "wl_output");
    const std::string sync = Message(1, 0, Words({3}));
    const std::string both = output + viewporter;
    const FilterCase cases[] = {
        {"wp_viewporter on a registry", GetRegistry(2), {viewporter}, "", 1},
        {"other globals",
         GetRegistry(2),
         {output + Global(2, 4, "wp_viewporter_v2") +
          Global(2, 5, "wp_fractional_scale_manager_v1")},
         output + Global(2, 4, "wp_viewporter_v2") + Global(2, 5, "wp_fractional_scale_manager_v1"),
         0},
        {"among others in one read",
         GetRegistry(2),
         {output + viewporter + output},
         output + output,
         1},
        {"on an object that is no registry", GetRegistry(5), {viewporter}, viewporter, 0},
        {"on the second registry",
         GetRegistry(2) + sync + GetRegistry(9),
         {Global(9, 7, "wp_viewporter"), Global(2, 7, "wp_viewporter")},
         "",
         2},
        {"split in its string", GetRegistry(2), {both.substr(0, 30), both.substr(30)}, output, 1},
        {"split in its header", GetRegistry(2), {both.substr(0, 22), both.substr(22)}, output, 1},
        {"split in the next one's header",
         GetRegistry(2),
         {viewporter + output.substr(0, 5), output.substr(5)},
         output,
         1},
        {"its removal",
         GetRegistry(2),
         {viewporter + output, GlobalRemove(2, 7) + GlobalRemove(2, 3)},
         output + GlobalRemove(2, 3),
         1},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalFilter filter("wp_viewporter");
        EXPECT_EQ(filter.Pass(Flow::kFromClient, c.fromClient), c.fromClient);
        std::string passed;
        for (const std::string& read : c.fromServer)
            passed += filter.Pass(Flow::kFromServer, read);
        EXPECT_EQ(passed, c.passed);
        EXPECT_EQ(filter.hidden(), c.hidden);
        EXPECT_FALSE(filter.broken());
    }
}

TEST(GlobalFilter, ByteByByteAsWhole) {
    const std::string request = GetRegistry(2);
    const std::string events =
        Global(2, 3, "wl_compositor") + Global(2, 7, "wp_viewporter") + Global(2, 8, "xdg_wm_base");
    GlobalFilter filter("wp_viewporter");
    std::string sent, passed;
    for (char b : request)
        sent += filter.Pass(Flow::kFromClient, std::string_view(&b, 1));
    for (char b : events)
        passed += filter.Pass(Flow::kFromServer, std::string_view(&b, 1));
    EXPECT_EQ(sent, request);
    EXPECT_EQ(passed, Global(2, 3, "wl_compositor") + Global(2, 8, "xdg_wm_base"));
}

TEST(GlobalFilter, ASizeNoMessageHasBreaksTheStream) {
    for (std::uint32_t size : {0u, 4u, 10u}) {
        SCOPED_TRACE(size);
        GlobalFilter filter("wp_viewporter");
        EXPECT_EQ(filter.Pass(Flow::kFromServer, Words({2, size << 16})), "");
        EXPECT_TRUE(filter.broken());
    }
}

// What `at` receives within 2 s, and the descriptors that come with it.
std::vector<int> Receive(int at, std::string* bytes) {
    std::vector<int> fds;
    pollfd p{at, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) return fds;
    char buffer[256];
    bool truncated = false;
    const long got = ReceiveWithFds(at, buffer, sizeof buffer, fds, &truncated);
    if (got > 0) bytes->assign(buffer, static_cast<std::size_t>(got));
    return fds;
}

bool SendWithFd(int to, const std::string& bytes, int fd) {
    iovec io{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* h = CMSG_FIRSTHDR(&message);
    h->cmsg_level = SOL_SOCKET;
    h->cmsg_type = SCM_RIGHTS;
    h->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(h), &fd, sizeof fd);
    return sendmsg(to, &message, 0) == static_cast<ssize_t>(bytes.size());
}

bool SameFile(int a, int b) {
    struct stat sa {
    }, sb{};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_ino == sb.st_ino &&
           sa.st_dev == sb.st_dev;
}

class Relay : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, client_), 0);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, server_), 0);
        ASSERT_EQ(pipe2(pipe_, O_CLOEXEC), 0);
    }
    void TearDown() override {
        for (int fd : {client_[0], client_[1], server_[0], server_[1], pipe_[0], pipe_[1]})
            close(fd);
        CloseAll(held_);
    }
    // `message` reaches the server's end with one descriptor, of the file of `original`.
    void ExpectDelivered(const std::string& message, int original) {
        std::string bytes;
        std::vector<int> got = Receive(server_[1], &bytes);
        EXPECT_EQ(bytes, message);
        EXPECT_EQ(got.size(), 1u);
        if (!got.empty()) {
            EXPECT_TRUE(SameFile(got[0], original));
        }
        CloseAll(got);
    }
    static void CloseAll(std::vector<int>& fds) {
        for (int fd : fds)
            close(fd);
        fds.clear();
    }

    int client_[2] = {-1, -1}, server_[2] = {-1, -1}, pipe_[2] = {-1, -1};
    GlobalFilter filter_{"wp_viewporter"};
    std::vector<int> held_;
};

// A request with a descriptor (wl_shm.create_pool's) reaches the server with it.
TEST_F(Relay, CarriesTheDescriptorWithItsMessage) {
    const std::string pool = Message(4, 0, Words({5, 4096}));
    ASSERT_TRUE(SendWithFd(client_[1], pool, pipe_[0]));
    ASSERT_TRUE(RelayOnce(client_[0], server_[0], Flow::kFromClient, filter_, held_));
    EXPECT_TRUE(held_.empty());
    ExpectDelivered(pool, pipe_[0]);
}

// A descriptor that came with the first half of its message waits for the rest, and goes with it.
TEST_F(Relay, HoldsADescriptorUntilItsMessageIsWhole) {
    const std::string pool = Message(4, 0, Words({5, 4096}));
    ASSERT_TRUE(SendWithFd(client_[1], pool.substr(0, 6), pipe_[1]));
    ASSERT_TRUE(RelayOnce(client_[0], server_[0], Flow::kFromClient, filter_, held_));
    EXPECT_EQ(held_.size(), 1u);
    pollfd p{server_[1], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "half a message went on";
    ASSERT_EQ(write(client_[1], pool.data() + 6, pool.size() - 6),
              static_cast<ssize_t>(pool.size() - 6));
    ASSERT_TRUE(RelayOnce(client_[0], server_[0], Flow::kFromClient, filter_, held_));
    EXPECT_TRUE(held_.empty());
    ExpectDelivered(pool, pipe_[1]);
}

TEST_F(Relay, EndsWhenTheSenderCloses) {
    close(client_[1]);
    client_[1] = -1;
    EXPECT_FALSE(RelayOnce(client_[0], server_[0], Flow::kFromClient, filter_, held_));
}

// The proxy between a client and a stand-in compositor in a runtime directory: the client's
// registry lacks the viewporter, and the compositor's end closes the client's.
TEST(ViewporterHidingProxy, ServesAClientAndEndsWithTheServer) {
    char dir[] = "/tmp/rosette-proxy-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string runtimeDir = dir;
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string upstream = runtimeDir + "/wayland-up";
    std::strcpy(address.sun_path, upstream.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    {
        ViewporterHidingProxy proxy(runtimeDir, "wayland-up");
        ASSERT_TRUE(proxy.ok()) << proxy.error();
        const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const std::string path = runtimeDir + "/" + proxy.name();
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        pollfd p{listener, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 2000), 1) << "the proxy did not connect to the compositor";
        const int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(server, 0);

        const std::string request = GetRegistry(2);
        ASSERT_EQ(write(client, request.data(), request.size()),
                  static_cast<ssize_t>(request.size()));
        std::string bytes;
        Receive(server, &bytes);
        EXPECT_EQ(bytes, request);
        const std::string events = Global(2, 1, "wl_compositor") + Global(2, 2, "wp_viewporter");
        ASSERT_EQ(write(server, events.data(), events.size()), static_cast<ssize_t>(events.size()));
        Receive(client, &bytes);
        EXPECT_EQ(bytes, Global(2, 1, "wl_compositor"));

        close(server);
        p = {client, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 2000), 1) << "the client's end stayed open";
        char byte;
        EXPECT_EQ(read(client, &byte, 1), 0);
        close(client);
        // Counted after the events went on: read once the proxy has seen the close as well.
        EXPECT_EQ(proxy.clients(), 1);
        EXPECT_EQ(proxy.clientsHiddenFrom(), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(runtimeDir + "/wayland-noviewporter"));
    close(listener);
    std::filesystem::remove_all(runtimeDir);
}

} // namespace
} // namespace e2e
