/*
 * Runs an HTTP CONNECT proxy on a loopback port the kernel picks. The constructor binds the
 * listener and starts an acceptor thread, which starts one thread per accepted client to run
 * Serve. Serve reads the request head, dials the IPv4 address named in the CONNECT line and relays
 * bytes both ways. Every poll also watches the Stop eventfd, which the destructor writes once and
 * nothing ever reads, so it stays readable and wakes all the threads.
 */
#include "tests/hos_sandbox/ConnectProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace hos_sandbox {
namespace {

// Loops because send may take only part of the buffer. MSG_NOSIGNAL makes a closed peer return an
// error instead of raising SIGPIPE. Returns false on any error or on a zero-byte send.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int ConnectTo(const std::string& hostPort) {
    const auto colon = hostPort.rfind(':');
    if (colon == std::string::npos) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(hostPort.substr(colon + 1))));
    if (inet_pton(AF_INET, hostPort.substr(0, colon).c_str(), &address.sin_addr) != 1) return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

struct TConnectProxy::TImpl {
    int Listener = -1;
    int Port = 0;
    int Stop = -1;  // an eventfd that every thread polls; written once at the end
    // Counts CONNECT requests whose target was reached; Tunnels() reads it from other threads.
    std::atomic<int> Tunnels{0};
    std::thread Acceptor;
    // Guards Connections, which the acceptor thread appends to.
    std::mutex Mutex;
    std::vector<std::thread> Connections;

    // Reads the request head, opens the tunnel and relays until a side closes or the proxy stops.
    void Serve(int client) {
        std::string head;
        char buffer[16384];
        // The head ends at the first blank line. A read may also carry bytes past it; they stay in
        // head and are forwarded later. A stop, a poll error or a closed client ends the wait.
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd fds[] = {{client, POLLIN, 0}, {Stop, POLLIN, 0}};
            if (poll(fds, 2, -1) <= 0 || fds[1].revents) break;
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        if (head.find("\r\n\r\n") == std::string::npos) {
            close(client);
            return;
        }
        const auto lineEnd = head.find("\r\n");
        const std::string line = head.substr(0, lineEnd);
        int target = -1;
        if (line.rfind("CONNECT ", 0) == 0) {
            const auto space = line.find(' ', 8);
            target = ConnectTo(line.substr(8, space == std::string::npos ? std::string::npos : space - 8));
        }
        if (target < 0) {
            // Sends 502 when a CONNECT target cannot be reached, and 405 for any other method.
            const char* refusal = line.rfind("CONNECT ", 0) == 0
                                      ? "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n"
                                      : "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n";
            WriteAll(client, refusal, std::char_traits<char>::length(refusal));
            close(client);
            return;
        }
        // The tunnel is counted once the target connects, even if sending the 200 then fails.
        ++Tunnels;
        const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
        // Bytes the client sent after its request head belong to the tunnel.
        const std::string early = head.substr(head.find("\r\n\r\n") + 4);
        if (WriteAll(client, established.data(), established.size()) && WriteAll(target, early.data(), early.size()))
            for (;;) {
                pollfd fds[] = {{client, POLLIN, 0}, {target, POLLIN, 0}, {Stop, POLLIN, 0}};
                if (poll(fds, 3, -1) <= 0 || fds[2].revents) break;
                // When both ends are readable, the client is served first. A hangup also sets
                // revents; the zero-byte recv that follows ends the relay.
                const int from = fds[0].revents ? client : target;
                const ssize_t n = recv(from, buffer, sizeof buffer, 0);
                if (n <= 0 || !WriteAll(from == client ? target : client, buffer, static_cast<std::size_t>(n))) break;
            }
        close(target);
        close(client);
    }

    void Accept() {
        for (;;) {
            pollfd fds[] = {{Listener, POLLIN, 0}, {Stop, POLLIN, 0}};
            if (poll(fds, 2, -1) <= 0 || fds[1].revents) return;
            const int client = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::lock_guard lock(Mutex);
            // Threads are kept until the destructor joins them, so the vector grows by one for
            // each accepted client.
            Connections.emplace_back([this, client] { Serve(client); });
        }
    }
};

TConnectProxy::TConnectProxy() : FImpl(std::make_unique<TImpl>()) {
    TImpl& d = *FImpl;
    d.Stop = eventfd(0, EFD_CLOEXEC);
    d.Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the zeroed address lets the kernel pick a free loopback port, which getsockname
    // reads back into address. Both descriptors are closed before throwing, because the destructor
    // does not run when a constructor throws.
    if (d.Stop < 0 || d.Listener < 0 || bind(d.Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(d.Listener, 16) != 0 || getsockname(d.Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (d.Listener >= 0) close(d.Listener);
        if (d.Stop >= 0) close(d.Stop);
        throw std::runtime_error("The proxy cannot listen");
    }
    d.Port = ntohs(address.sin_port);
    // The lambda holds a reference into the heap object owned by FImpl, whose address stays fixed
    // for the proxy's whole life.
    d.Acceptor = std::thread([&d] { d.Accept(); });
}

TConnectProxy::~TConnectProxy() {
    TImpl& d = *FImpl;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(d.Stop, &one, sizeof one);
    // The acceptor is joined first, so Connections no longer changes while its threads are joined.
    // The descriptors are closed only after no thread polls them.
    d.Acceptor.join();
    for (auto& t : d.Connections) t.join();
    close(d.Listener);
    close(d.Stop);
}

std::string TConnectProxy::URL() const { return "http://127.0.0.1:" + std::to_string(FImpl->Port); }

int TConnectProxy::Tunnels() const { return FImpl->Tunnels; }

}  // namespace hos_sandbox
