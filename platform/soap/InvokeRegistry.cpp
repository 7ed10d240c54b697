/*
 * Keeps two registries: descriptions of remote interfaces and their operations, keyed by interface
 * name, and the XML namespace and name of each remotable type. An interface must be registered
 * with RegisterInterface before the other Register calls. Those calls edit its stored entry
 * through Edit and EditMethod, which raise ESOAPError for an unknown interface, operation or
 * parameter. InvRegistry and RemClassRegistry each hand out one instance, created on the first
 * call.
 */
#include "platform/soap/InvokeRegistry.h"

#include "platform/soap/SOAPErrors.h"

namespace soap {

const TMethodInfo* TInterfaceInfo::FindMethod(const std::string& name) const {
    // A linear, case-sensitive search in which the first operation of that name wins.
    for (const auto& m : Methods)
        if (m.Name == name) return &m;
    return nullptr;
}

std::string TInterfaceInfo::ActionOf(const std::string& operation) const {
    static const std::string placeholder = "%operationName%";
    std::string action = SOAPAction;
    // Every placeholder is replaced, and the next search starts after the inserted name, so an
    // operation name that itself contains the placeholder is not expanded again. With SOAPAction
    // "urn:Svc#%operationName%" and operation "Echo", the action is "urn:Svc#Echo".
    for (auto pos = action.find(placeholder); pos != std::string::npos;
         pos = action.find(placeholder, pos + operation.size()))
        action.replace(pos, placeholder.size(), operation);
    return action;
}

void TInvokableClassRegistry::RegisterInterface(const std::string& name, const std::string& ns,
                                                const std::string& wsdlEncoding, std::vector<TMethodInfo> methods) {
    TInterfaceInfo info;
    info.Name = name;
    info.Namespace = ns;
    info.WSDLEncoding = wsdlEncoding;
    info.Methods = std::move(methods);
    // Registering a name again replaces its whole entry, so the SOAP action, options and names set
    // by earlier calls for it are lost.
    FInterfaces[name] = std::move(info);
}

TInterfaceInfo& TInvokableClassRegistry::Edit(const std::string& iface) {
    auto it = FInterfaces.find(iface);
    if (it == FInterfaces.end()) throw ESOAPError("Interface " + iface + " is not registered");
    return it->second;
}

TMethodInfo& TInvokableClassRegistry::EditMethod(const std::string& iface, const std::string& method) {
    // Only the first operation with that name is returned for changing.
    for (auto& m : Edit(iface).Methods)
        if (m.Name == method) return m;
    throw ESOAPError("Interface " + iface + " has no operation " + method);
}

void TInvokableClassRegistry::RegisterDefaultSOAPAction(const std::string& iface, const std::string& action) {
    Edit(iface).SOAPAction = action;
}

void TInvokableClassRegistry::RegisterInvokeOptions(const std::string& iface, TInvokeOptions options) {
    Edit(iface).Options = options;
}

void TInvokableClassRegistry::RegisterReturnParamName(const std::string& iface, const std::string& method,
                                                      const std::string& name, bool optional) {
    auto& m = EditMethod(iface, method);
    m.ReturnName = name;
    m.ReturnOptional = optional;
}

void TInvokableClassRegistry::RegisterExternalParamName(const std::string& iface, const std::string& method,
                                                        const std::string& param, const std::string& externalName) {
    for (auto& p : EditMethod(iface, method).Params)
        if (p.Name == param) {
            p.ExternalName = externalName;
            return;
        }
    throw ESOAPError("Operation " + method + " has no parameter " + param);
}

void TInvokableClassRegistry::RegisterArrayItemName(const std::string& iface, const std::string& method,
                                                    const std::string& param, const std::string& itemName) {
    auto& m = EditMethod(iface, method);
    // An empty parameter name addresses the item name of the operation's result array.
    if (param.empty()) {
        m.ResultItemName = itemName;
        return;
    }
    for (auto& p : m.Params)
        if (p.Name == param) {
            p.ItemName = itemName;
            return;
        }
    throw ESOAPError("Operation " + method + " has no parameter " + param);
}

const TInterfaceInfo* TInvokableClassRegistry::FindInterface(const std::string& name) const {
    auto it = FInterfaces.find(name);
    return it == FInterfaces.end() ? nullptr : &it->second;
}

const TInterfaceInfo& TInvokableClassRegistry::GetInterface(const std::string& name) const {
    // Unlike FindInterface, which returns null, this treats a missing interface as an error.
    if (const auto* info = FindInterface(name)) return *info;
    throw ESOAPError("Interface " + name + " is not registered");
}

void TInvokableClassRegistry::UnregisterInterface(const std::string& name) { FInterfaces.erase(name); }

void TRemotableClassRegistry::RegisterXSInfo(const std::string& typeName, const std::string& ns,
                                             const std::string& xmlName) {
    // A second registration of the same type name overwrites the first.
    FTypes[typeName] = TXSInfo{ns, xmlName};
}

const TRemotableClassRegistry::TXSInfo* TRemotableClassRegistry::FindXSInfo(const std::string& typeName) const {
    auto it = FTypes.find(typeName);
    return it == FTypes.end() ? nullptr : &it->second;
}

TInvokableClassRegistry& InvRegistry() {
    // As a function-local static, it is built on the first call, so registrations made from other
    // static initializers still find it.
    static TInvokableClassRegistry registry;
    return registry;
}

TRemotableClassRegistry& RemClassRegistry() {
    static TRemotableClassRegistry registry;
    return registry;
}

}  // namespace soap
