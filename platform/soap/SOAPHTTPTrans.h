#pragma once
// The HTTP transport of the SOAP client runtime, on libcurl. One object holds one curl handle, so the calls
// made through it share the connection (and the cookies the service sets) for as long as the server keeps it.
#include <cstddef>
#include <string>
#include <utility>

#include "platform/soap/SOAPErrors.h"

namespace soap {

// The transport got no answer of the service: the connection was refused or could not be made, the service
// closed the connection before a status line, or the call ended by a time limit, also after the service had
// sent its headers or part of its answer (a stall, or a byte now and then). The other failures of the
// transport came with an answer of the service (an HTTP error, an answer cut off or oversized, a refused
// redirect) or lie on this side (TLS certificates).
class ESOAPNoAnswer : public ESOAPHTTPException {
public:
    ESOAPNoAnswer(std::string message, std::string url) : ESOAPHTTPException(std::move(message), 0, std::move(url)) {}
};

struct THTTPResponse {
    int StatusCode = 0;
    std::string Reason;  // the reason phrase of the status line
    std::string ContentType;
    std::string Body;
    std::string URL;  // where the answer came from, after redirects
};

class THTTPReqResp {
public:
    THTTPReqResp();
    ~THTTPReqResp();
    THTTPReqResp(const THTTPReqResp&) = delete;
    THTTPReqResp& operator=(const THTTPReqResp&) = delete;

    // Milliseconds allowed to set up the connection, TLS handshake included.
    int GetConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(int ms) { FConnectTimeout = ms; }
    // Milliseconds a transfer may go without receiving (or sending) anything before it is given up.
    int GetReceiveTimeout() const { return FReceiveTimeout; }
    void SetReceiveTimeout(int ms) { FReceiveTimeout = ms; }
    // Milliseconds a whole request may take, redirects included, however steadily data comes (600 s).
    int GetRequestTimeout() const { return FRequestTimeout; }
    void SetRequestTimeout(int ms) { FRequestTimeout = ms; }
    // Bytes an answer may have once decoded (256 MiB); reading stops past them.
    std::size_t GetMaxAnswerBytes() const { return FMaxAnswerBytes; }
    void SetMaxAnswerBytes(std::size_t bytes) { FMaxAnswerBytes = bytes; }
    // The limits new transports start with: 30 s to connect, 120 s without data.
    static void SetDefaultTimeouts(int connectMs, int receiveMs);
    static int DefaultConnectTimeout();
    static int DefaultReceiveTimeout();

    // A file of trusted CA certificates (PEM) in place of the system's; empty: the system's.
    const std::string& GetCABundle() const { return FCABundle; }
    void SetCABundle(const std::string& path) { FCABundle = path; }

    // GET (redirects followed; from HTTPS only to HTTPS) and POST of a SOAP request. Transport failures raise
    // ESOAPHTTPException with status 0, ESOAPNoAnswer when no answer came or a time limit ended the call; any
    // HTTP answer, whatever its status, is returned.
    THTTPResponse Get(const std::string& url);
    THTTPResponse Post(const std::string& url, const std::string& soapAction, const std::string& body);

private:
    THTTPResponse Perform(const std::string& url, bool post, const std::string& soapAction, const std::string& body);
    void* FHandle = nullptr;  // CURL*
    int FConnectTimeout;
    int FReceiveTimeout;
    int FRequestTimeout = 600000;
    std::size_t FMaxAnswerBytes = std::size_t(256) << 20;
    std::string FCABundle;
};

}  // namespace soap
