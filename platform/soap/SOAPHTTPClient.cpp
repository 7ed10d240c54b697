#include "platform/soap/SOAPHTTPClient.h"

#include <curl/curl.h>

#include "platform/soap/SOAPErrors.h"
#include "platform/soap/SOAPXml.h"

namespace soap {
namespace {

std::string StatusText(const THTTPResponse& r) {
    std::string text = "The service answered HTTP " + std::to_string(r.StatusCode);
    if (!r.Reason.empty()) text += " " + r.Reason;
    return text;
}

// The parts of a URL, read with the HTTP library's own parser.
struct TURLParts {
    std::string Scheme, Host, Port;  // Port: as written, or the scheme's default
};

bool ParseURL(const std::string& url, TURLParts& parts) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    auto get = [&](CURLUPart part, std::string& out, unsigned flags) {
        char* value = nullptr;
        if (curl_url_get(u, part, &value, flags) != CURLUE_OK) return false;
        out = value;
        curl_free(value);
        return true;
    };
    ok = ok && get(CURLUPART_SCHEME, parts.Scheme, 0) && get(CURLUPART_HOST, parts.Host, 0) &&
         get(CURLUPART_PORT, parts.Port, CURLU_DEFAULT_PORT);
    curl_url_cleanup(u);
    return ok;
}

// The password only travels over TLS: a WSDL that came over HTTPS must name an HTTPS endpoint. A plain http
// endpoint on the WSDL's own host (a service behind TLS offloading names one) is called over https at the
// WSDL's port; any other is refused before a call can carry the password.
std::string SecureEndpoint(const std::string& wsdlURL, const std::string& endpoint) {
    TURLParts wsdl, target;
    if (!ParseURL(wsdlURL, wsdl) || !curl_strequal(wsdl.Scheme.c_str(), "https")) return endpoint;
    const bool parsed = ParseURL(endpoint, target);
    if (parsed && curl_strequal(target.Scheme.c_str(), "https")) return endpoint;
    if (parsed && curl_strequal(target.Scheme.c_str(), "http") &&
        curl_strequal(target.Host.c_str(), wsdl.Host.c_str())) {
        CURLU* u = curl_url();
        std::string result;
        char* text = nullptr;
        if (u && curl_url_set(u, CURLUPART_URL, endpoint.c_str(), 0) == CURLUE_OK &&
            curl_url_set(u, CURLUPART_SCHEME, "https", 0) == CURLUE_OK &&
            curl_url_set(u, CURLUPART_PORT, wsdl.Port == "443" ? nullptr : wsdl.Port.c_str(), 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK)
            result = text;
        curl_free(text);
        curl_url_cleanup(u);
        if (!result.empty()) return result;
    }
    throw ESOAPError("The WSDL fetched over HTTPS names the endpoint " + endpoint +
                     ", which is not HTTPS; the password is sent over HTTPS only (" + wsdlURL + ")");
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
        port = ParseWSDL(std::move(r.Body), FService, FPort);
    } catch (const ESOAPError& e) {
        throw ESOAPError(e.Message() + " (" + FWSDLLocation + ")");
    }
    FURL = SecureEndpoint(r.URL.empty() ? FWSDLLocation : r.URL, port.Location);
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
    try {  // the answer is read in place: its text is not needed afterwards
        if (r.StatusCode != 200) {
            RaiseIfFault(std::move(r.Body));  // a SOAP fault travels with status 500
            throw ESOAPHTTPException(StatusText(r) + " (" + FURL + ")", r.StatusCode, FURL);
        }
        return ParseResponse(*method, ns, std::move(r.Body));
    } catch (const EXmlTooManyElements& e) {
        throw EXmlTooManyElements(e.Message() + " (" + FURL + ")");
    }
}

}  // namespace soap
