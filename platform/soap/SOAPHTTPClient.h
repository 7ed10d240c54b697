#pragma once
// THTTPRIO: the remote-invocation object of the SOAP client runtime. It turns a call of a registered interface
// into a document/literal SOAP 1.1 request, posts it over its own transport and reads the result. With a WSDL
// location it fetches the WSDL at the first call and takes the endpoint from the named service and port, and the
// message namespace from the WSDL's targetNamespace when it has one.
#include <memory>
#include <string>
#include <vector>

#include "platform/soap/InvokeRegistry.h"
#include "platform/soap/SOAPHTTPTrans.h"

namespace soap {

class THTTPRIO {
public:
    THTTPRIO() = default;
    THTTPRIO(const THTTPRIO&) = delete;
    THTTPRIO& operator=(const THTTPRIO&) = delete;

    const std::string& GetWSDLLocation() const { return FWSDLLocation; }
    void SetWSDLLocation(const std::string& url);
    const std::string& GetService() const { return FService; }
    void SetService(const std::string& name);
    const std::string& GetPort() const { return FPort; }
    void SetPort(const std::string& name);
    // The endpoint address. Setting it directly makes the object work without a WSDL.
    const std::string& GetURL() const { return FURL; }
    void SetURL(const std::string& url);

    // The transport: time-outs and CA bundle.
    THTTPReqResp& HTTPWebNode() { return FWebNode; }

    // True when the interface is registered with the invocation registry.
    bool Supports(const std::string& iface) const;

    // One call of a registered operation; args in the order of its parameters. Raises ERemotableException for
    // a SOAP fault, ESOAPHTTPException for a transport or HTTP failure, ESOAPError for anything else.
    TSOAPValue Invoke(const std::string& iface, const std::string& operation, const std::vector<TSOAPValue>& args);

private:
    void ResolveEndpoint();
    std::string FWSDLLocation;
    std::string FService;
    std::string FPort;
    std::string FURL;
    std::string FWSDLNamespace;  // the fetched WSDL's targetNamespace
    bool FWSDLLoaded = false;
    THTTPReqResp FWebNode;
};

}  // namespace soap
