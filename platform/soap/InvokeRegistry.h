#pragma once
// The registries of the SOAP client runtime: which invokable interfaces exist, how their operations go on the
// wire (namespace, SOAP action, style, element names), and which XML types the interfaces use. C++ has no
// run-time type information for interfaces, so an interface is registered with the description of its
// operations; the finer settings (return element, external names, array item names) are registered after it.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace soap {

// The kinds of values an operation can take or give.
enum class TSOAPKind { None, Boolean, Integer, String, DateTime, IntArray, StringArray };

// An XML Schema dateTime held as a day number (days since 1899-12-30, fraction = time of day).
struct TXSDateTime {
    rtl::TDateTime Value = 0;
    bool operator==(const TXSDateTime&) const = default;
};

// One argument or result of a call. std::monostate stands for "no value" (an operation without result).
using TSOAPValue = std::variant<std::monostate, bool, std::int32_t, std::string, TXSDateTime, std::vector<std::int32_t>,
                                std::vector<std::string>>;

struct TParamInfo {
    std::string Name;  // the parameter's name in the interface
    TSOAPKind Kind = TSOAPKind::String;
    std::string ExternalName;  // the element name on the wire; empty: Name
    std::string ItemName;      // arrays: the element name of each item; empty: "item"
    const std::string& WireName() const { return ExternalName.empty() ? Name : ExternalName; }
};

struct TMethodInfo {
    std::string Name;
    std::vector<TParamInfo> Params;
    TSOAPKind ResultKind = TSOAPKind::None;
    std::string ReturnName;       // the element that holds the result; empty: Name + "Result"
    bool ReturnOptional = false;  // a missing return element gives the empty value instead of an error
    std::string ResultItemName;   // array results: the element name of each item; empty: "item"
};

enum TInvokeOption { ioDefault = 0, ioDocument = 1, ioLiteral = 2 };
using TInvokeOptions = unsigned;

struct TInterfaceInfo {
    std::string Name;
    std::string Namespace;
    std::string WSDLEncoding;
    // The SOAP action of every call; "%operationName%" is replaced by the operation's name.
    std::string SOAPAction;
    TInvokeOptions Options = ioDefault;
    std::vector<TMethodInfo> Methods;

    const TMethodInfo* FindMethod(const std::string& name) const;
    // The quoted-free SOAP action of one operation.
    std::string ActionOf(const std::string& operation) const;
};

class TInvokableClassRegistry {
public:
    // Registers (or replaces) an interface with its operations in declaration order.
    void RegisterInterface(const std::string& name, const std::string& ns, const std::string& wsdlEncoding,
                           std::vector<TMethodInfo> methods);
    void RegisterDefaultSOAPAction(const std::string& iface, const std::string& action);
    void RegisterInvokeOptions(const std::string& iface, TInvokeOptions options);
    void RegisterReturnParamName(const std::string& iface, const std::string& method, const std::string& name,
                                 bool optional);
    void RegisterExternalParamName(const std::string& iface, const std::string& method, const std::string& param,
                                   const std::string& externalName);
    // Item element name of an array parameter, or of the result when param is empty.
    void RegisterArrayItemName(const std::string& iface, const std::string& method, const std::string& param,
                               const std::string& itemName);

    const TInterfaceInfo* FindInterface(const std::string& name) const;
    const TInterfaceInfo& GetInterface(const std::string& name) const;  // raises ESOAPError when missing
    void UnregisterInterface(const std::string& name);

private:
    TInterfaceInfo& Edit(const std::string& iface);
    TMethodInfo& EditMethod(const std::string& iface, const std::string& method);
    std::map<std::string, TInterfaceInfo> FInterfaces;
};

// The XML names of the types an interface uses (for example an array type of the service namespace).
class TRemotableClassRegistry {
public:
    struct TXSInfo {
        std::string Namespace;
        std::string XMLName;
    };
    void RegisterXSInfo(const std::string& typeName, const std::string& ns, const std::string& xmlName);
    const TXSInfo* FindXSInfo(const std::string& typeName) const;

private:
    std::map<std::string, TXSInfo> FTypes;
};

TInvokableClassRegistry& InvRegistry();
TRemotableClassRegistry& RemClassRegistry();

}  // namespace soap
