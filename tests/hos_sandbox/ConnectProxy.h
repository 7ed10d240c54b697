#pragma once
// A tiny HTTP proxy on 127.0.0.1 for tests: it takes CONNECT requests only, answers "200 Connection
// established", and then passes bytes both ways between the client and the address asked for until either side
// closes. Anything else it answers with 405.
#include <memory>
#include <string>

namespace hos_sandbox {

class TConnectProxy {
public:
    // Listens at once on a free port; raises std::runtime_error when it cannot.
    TConnectProxy();
    ~TConnectProxy();  // closes every tunnel
    TConnectProxy(const TConnectProxy&) = delete;
    TConnectProxy& operator=(const TConnectProxy&) = delete;

    std::string URL() const;  // http://127.0.0.1:port
    int Tunnels() const;      // CONNECT requests accepted so far

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}  // namespace hos_sandbox
