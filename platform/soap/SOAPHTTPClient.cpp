#include "platform/soap/SOAPHTTPClient.h"

#include "platform/soap/SOAPErrors.h"
#include "platform/soap/SOAPXml.h"

namespace soap {
namespace {

std::string StatusText(const THTTPResponse& r) {
    std::string text = "The service answered HTTP " + std::to_string(r.StatusCode);
    if (!r.Reason.empty()) text += " " + r.Reason;
    return text;
}

}  // namespace

void THTTPRIO::SetWSDLLocation(const std::string& url) {
    FWSDLLocation = url;
    FWSDLLoaded = false;
}

void THTTPRIO::SetService(const std::string& name) {
    FService = name;
    FWSDLLoaded = false;
}

void THTTPRIO::SetPort(const std::string& name) {
    FPort = name;
    FWSDLLoaded = false;
}

void THTTPRIO::SetURL(const std::string& url) {
    FURL = url;
    FWSDLLocation.clear();
    FWSDLNamespace.clear();
    FWSDLLoaded = false;
}

bool THTTPRIO::Supports(const std::string& iface) const { return InvRegistry().FindInterface(iface) != nullptr; }

// A failed fetch leaves the object unresolved, so the next call tries again.
void THTTPRIO::ResolveEndpoint() {
    if (FWSDLLocation.empty()) {
        if (FURL.empty()) throw ESOAPError("No endpoint address and no WSDL location are set");
        return;
    }
    if (FWSDLLoaded) return;
    THTTPResponse r = FWebNode.Get(FWSDLLocation);
    if (r.StatusCode != 200)
        throw ESOAPHTTPException(StatusText(r) + " to the WSDL request (" + FWSDLLocation + ")", r.StatusCode,
                                 FWSDLLocation);
    TWSDLPort port;
    try {
        port = ParseWSDL(r.Body, FService, FPort);
    } catch (const ESOAPError& e) {
        throw ESOAPError(e.Message() + " (" + FWSDLLocation + ")");
    }
    FURL = port.Location;
    FWSDLNamespace = port.TargetNamespace;
    FWSDLLoaded = true;
}

TSOAPValue THTTPRIO::Invoke(const std::string& iface, const std::string& operation,
                            const std::vector<TSOAPValue>& args) {
    const TInterfaceInfo& info = InvRegistry().GetInterface(iface);
    const TMethodInfo* method = info.FindMethod(operation);
    if (!method) throw ESOAPError("Interface " + iface + " has no operation " + operation);
    ResolveEndpoint();

    // The WSDL's namespace wins over the registered one; the SOAP action follows it.
    std::string ns = FWSDLNamespace.empty() ? info.Namespace : FWSDLNamespace;
    std::string action = info.ActionOf(operation);
    if (ns != info.Namespace && action.rfind(info.Namespace, 0) == 0)
        action = ns + action.substr(info.Namespace.size());

    std::string request = BuildRequest(info, *method, ns, args);
    THTTPResponse r = FWebNode.Post(FURL, action, request);
    if (r.StatusCode != 200) {
        RaiseIfFault(r.Body);  // a SOAP fault travels with status 500
        throw ESOAPHTTPException(StatusText(r) + " (" + FURL + ")", r.StatusCode, FURL);
    }
    return ParseResponse(*method, ns, r.Body);
}

}  // namespace soap
