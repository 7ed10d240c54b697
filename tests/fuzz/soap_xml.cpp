// Any bytes read as an answer give a result, a fault or a clean error (ESOAPError); the fault check and the
// answer reader agree on what is a fault; any bytes read as a WSDL give an address or a clean error.
#include "hos/HOSServices.h"
#include "platform/soap/SOAPErrors.h"
#include "platform/soap/SOAPXml.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace soap;

namespace {

// The operations of the service as registered, and one of each result kind with the default names.
std::vector<TMethodInfo> Methods;
std::string Namespace;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitializeHOSServices();
    const TInterfaceInfo& iface = InvRegistry().GetInterface("HOSServicesSoap");
    Namespace = iface.Namespace;
    Methods = iface.Methods;
    for (TSOAPKind kind : {TSOAPKind::None, TSOAPKind::Boolean, TSOAPKind::Integer, TSOAPKind::String,
                           TSOAPKind::DateTime, TSOAPKind::IntArray, TSOAPKind::StringArray}) {
        TMethodInfo m;
        m.Name = "Op";
        m.ResultKind = kind;
        Methods.push_back(m);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);

    std::optional<std::string> fault;
    try {
        RaiseIfFault(xml);
    } catch (const ERemotableException& e) {
        fault = e.what();
    }
    for (const TMethodInfo& method : Methods) {
        try {
            (void)ParseResponse(method, Namespace, xml);
            if (fault) Fail("a fault read as the answer to " + method.Name);
        } catch (const ERemotableException& e) {
            if (!fault || *fault != e.what()) Fail("the answer to " + method.Name + " is a fault the check missed");
        } catch (const ESOAPError&) {
            if (fault) Fail("a fault read as a broken answer to " + method.Name);
        }
    }

    try {
        const TWSDLPort port = ParseWSDL(xml, "HOSServices", "HOSServicesSoap");
        if (port.Location.empty()) Fail("a WSDL port without an address");
    } catch (const ESOAPError&) {
    }
    return 0;
}
