#pragma once
// Certificates made at run time for HTTPS tests and the demo, so none that could expire is committed.
#include <string>

namespace hos_sandbox {

struct TTestPki {
    std::string CAFile;    // the CA certificate (PEM): the bundle a client trusts
    std::string CertFile;  // the server certificate for 127.0.0.1 and localhost, signed by the CA
    std::string KeyFile;   // the server's private key (PEM)
};

// Writes <dir>/<name>-ca.pem, <name>-server.pem and <name>-server.key: a new CA and a server certificate it
// signed, valid from an hour ago for the given number of days. Raises std::runtime_error on failure.
TTestPki MakeTestPki(const std::string& dir, const std::string& name, int days = 2);

}  // namespace hos_sandbox
