#pragma once
// Errors raised by the SOAP client runtime. Every one carries a message fit to show to the user.
#include <string>

#include "platform/rtl/SysUtils.h"

namespace soap {

// The text with the password of every URL in it ("scheme://user:password@host") replaced by "***", as
// connection-string passwords are masked.
std::string MaskURLPasswords(std::string text);

// A call could not be described or understood: an unregistered interface or operation, a WSDL without the
// wanted service or port, an answer that is not a SOAP message or lacks its result. A password written into
// a URL never reaches the message.
class ESOAPError : public rtl::Exception {
public:
    explicit ESOAPError(std::string message) : rtl::Exception(MaskURLPasswords(std::move(message))) {}
};

// The transport failed: the host could not be reached, TLS failed, the transfer stalled or broke off, or the
// server answered with an HTTP error status and no SOAP fault. StatusCode is 0 when no HTTP answer came.
class ESOAPHTTPException : public ESOAPError {
public:
    ESOAPHTTPException(std::string message, int statusCode, std::string url)
        : ESOAPError(std::move(message)), FStatusCode(statusCode), FURL(MaskURLPasswords(std::move(url))) {}
    int StatusCode() const noexcept { return FStatusCode; }
    const std::string& URL() const noexcept { return FURL; }

private:
    int FStatusCode;
    std::string FURL;
};

// The service answered with a SOAP fault; the message is the fault string.
class ERemotableException : public ESOAPError {
public:
    ERemotableException(std::string faultString, std::string faultCode, std::string faultActor, std::string faultDetail)
        : ESOAPError(std::move(faultString)),
          FFaultCode(std::move(faultCode)),
          FFaultActor(std::move(faultActor)),
          FFaultDetail(std::move(faultDetail)) {}
    const std::string& FaultCode() const noexcept { return FFaultCode; }
    const std::string& FaultActor() const noexcept { return FFaultActor; }
    // The text content of the fault's detail element, if any.
    const std::string& FaultDetail() const noexcept { return FFaultDetail; }

private:
    std::string FFaultCode;
    std::string FFaultActor;
    std::string FFaultDetail;
};

}  // namespace soap
