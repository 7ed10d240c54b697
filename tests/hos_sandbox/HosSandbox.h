#pragma once
// A stand-in of the hours-of-service service for tests and the demo: a real HTTP or HTTPS server on 127.0.0.1
// that serves the WSDL (at "?WSDL", its address pointing at the server itself) and answers Login,
// DutyStatusCompanyDriver and Logout from fixture files. It records every request it receives and fails on
// demand. httplib stays out of this header, so users need not know how it was built.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hos_sandbox {

inline constexpr const char* DefaultNamespace = "http://hos.quarrow.example/Webservices/HOSServices";
inline constexpr const char* EndpointPath = "/Quarrow/WebServices/HOSServices/HOSServices.asmx";

// How an operation fails when asked to.
enum class TFailure {
    None,
    Http500,       // HTTP 500 with a plain-text body, no SOAP
    Truncated,     // HTTP 200, the XML answer cut off in the middle
    Stall,         // headers and half the answer, then nothing until the server stops
    Drip,          // the answer one byte at a time, DripIntervalMs apart
    Inflate,       // a gzip body that inflates to InflateMB MiB
    EmptyFault,    // a SOAP fault whose faultstring is empty
    ControlChars,  // each EventUpdateText of the answer gains control characters, a NUL reference and a stray byte
    Silent,        // the request is read and never answered: no status line, nothing, until the server stops
    Headers,       // the status line and headers of a whole answer, then nothing until the server stops
    Cut,           // headers and half the answer, then the connection is closed
};

struct TSandboxOptions {
    // Holds "accounts.txt", "drivers/<IdNumber>.txt" and "HOSServices.wsdl".
    std::string FixtureDir;
    bool Https = false;
    std::string CertFile;  // PEM, for HTTPS
    std::string KeyFile;   // PEM, for HTTPS
    int Port = 0;          // 0: any free port
    std::string Namespace = DefaultNamespace;
    int DripIntervalMs = 1000;
    int InflateMB = 512;
    std::string Endpoint;      // the address the WSDL names; empty: the server's own
    std::string WSDLRedirect;  // when set, the WSDL request is redirected (302) to this URL
};

struct TRecordedRequest {
    std::string Method;
    std::string Target;  // path and query
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    int RemotePort = 0;                                 // the client's port: equal ports mean one reused connection
    std::string Operation;                              // the body element's local name; empty for GET
    std::string Header(const std::string& name) const;  // first value, name without case; "" when absent
};

class THosSandbox {
public:
    explicit THosSandbox(TSandboxOptions options);
    ~THosSandbox();
    THosSandbox(const THosSandbox&) = delete;
    THosSandbox& operator=(const THosSandbox&) = delete;

    // Binds and serves on a thread of its own; raises std::runtime_error when it cannot.
    void Start();
    void Stop();

    int Port() const;
    std::string BaseURL() const;  // http(s)://127.0.0.1:port
    std::string EndpointURL() const;
    std::string WSDLURL() const;

    // Makes one operation ("" for every POST) fail until set back to TFailure::None.
    void SetFailure(const std::string& operation, TFailure failure);
    // The next calls of one operation behave as listed, one entry per call, before SetFailure's settings;
    // once the list is used up, those hold again.
    void SetFailureSequence(const std::string& operation, std::vector<TFailure> failures);

    std::vector<TRecordedRequest> Requests() const;
    int CallCount(const std::string& operation) const;
    void ClearRequests();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Parses "http500", "truncated", "stall", "drip", "inflate", "empty-fault", "control-chars", "silent", "headers",
// "cut" or "none"; raises std::invalid_argument otherwise.
TFailure ParseFailure(const std::string& text);

}  // namespace hos_sandbox
