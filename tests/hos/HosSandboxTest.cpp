// The stand-in service must answer fast, or every end-to-end measurement measures it: no brotli at its top
// quality, and no delayed-ACK stall between the calls of a kept-alive connection.
#include "tests/hos_sandbox/HosSandbox.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Returns the local or peer port in host byte order. It returns -1 when the call fails or the
// descriptor is not an IPv4 socket, which filters out other descriptors during the scan below.
int LocalPort(int fd, bool peer) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n)
                  : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return rc == 0 && a.sin_family == AF_INET ? ntohs(a.sin_port) : -1;
}

// One GET on a kept-alive connection; returns the answer's head (status line and headers).
std::string Get(int fd, const std::string& target, const std::string& acceptEncoding) {
    // The body is read and discarded so the next request on the same connection starts at a fresh
    // answer. The expected total is headEnd + 4 + Content-Length; for example, a head ending at
    // index 100 with a 50-byte body needs 154 bytes. The returned head keeps the last header's
    // CRLF.
    std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: " + acceptEncoding + "\r\n\r\n";
    EXPECT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string got;
    char buf[4096];
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        // If the connection closes before the head is complete, whatever arrived is returned.
        if (n <= 0) return got;
        got.append(buf, n);
        headEnd = got.find("\r\n\r\n");
    }
    std::string head = got.substr(0, headEnd + 2);
    size_t length = 0;
    for (size_t pos = 0; pos < head.size();) {
        size_t eol = head.find("\r\n", pos);
        std::string line = head.substr(pos, eol - pos);
        // The name is matched case-insensitively. Without a Content-Length the body length stays
        // 0.
        if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0)
            length = std::strtoul(line.c_str() + 15, nullptr, 10);
        pos = eol + 2;
    }
    while (got.size() < headEnd + 4 + length) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, n);
    }
    EXPECT_EQ(got.size(), headEnd + 4 + length);
    return head;
}

// The name is matched case-insensitively and must be followed directly by a colon. Leading spaces
// of the value are skipped. An absent header gives an empty string, which is what the cases
// without an encoding expect.
std::string HeaderOf(const std::string& head, const std::string& name) {
    for (size_t pos = 0; pos < head.size();) {
        size_t eol = head.find("\r\n", pos);
        std::string line = head.substr(pos, eol - pos);
        if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
            line[name.size()] == ':')
            return line.substr(line.find_first_not_of(' ', name.size() + 1));
        pos = eol + 2;
    }
    return {};
}

// All four requests share one connection, so the server must keep it alive between answers.
TEST(HosSandbox, AnswersWithoutBrotliOnSocketsWithoutDelay) {
    hos_sandbox::TSandboxOptions options;
    options.FixtureDir = std::string(QD_FIXTURES_DIR) + "/sandbox";
    hos_sandbox::THosSandbox sandbox(options);
    sandbox.Start();

    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(sandbox.Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);

    // gzip is chosen whenever it is offered, even when the client prefers br by q-value. Offering
    // only br or identity gives no Content-Encoding.
    const struct {
        const char* Accepts;
        const char* Encoding;
    } cases[] = {
        {"gzip, deflate, br", "gzip"},
        {"br;q=1.0, gzip;q=0.5", "gzip"},
        {"br", ""},
        {"identity", ""},
    };
    std::string target = std::string(hos_sandbox::EndpointPath) + "?WSDL";
    for (const auto& c : cases) {
        std::string head = Get(fd, target, c.Accepts);
        EXPECT_EQ(head.substr(0, 15), "HTTP/1.1 200 OK") << c.Accepts;
        EXPECT_EQ(HeaderOf(head, "Content-Encoding"), c.Encoding) << c.Accepts;
        // The sandbox records the header exactly as it was sent.
        EXPECT_EQ(sandbox.Requests().back().Header("Accept-Encoding"), c.Accepts) << "recorded as sent";
    }

    // The server's end of this very connection, found among the process's descriptors.
    int clientPort = LocalPort(fd, false);
    int accepted = -1;
    // The sandbox runs in this process, so its accepted socket appears among this process's
    // descriptors. It is the one whose local port is the sandbox port and whose peer port is the
    // client's local port. Entries such as "." parse as 0 and are skipped by the > 2 check.
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            int other = std::atoi(e->d_name);
            if (other > 2 && other != fd && LocalPort(other, false) == sandbox.Port() &&
                LocalPort(other, true) == clientPort)
                accepted = other;
        }
        closedir(d);
    }
    ASSERT_GE(accepted, 0);
    int noDelay = 0;
    socklen_t n = sizeof noDelay;
    // A nonzero value means the accepted socket has TCP_NODELAY set.
    ASSERT_EQ(getsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &noDelay, &n), 0);
    EXPECT_NE(noDelay, 0);
    close(fd);
}

}  // namespace
