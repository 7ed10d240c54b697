/*
 * Implements the hours-of-service interface as a proxy that turns each method into a generic SOAP
 * call on a shared THTTPRIO transport, registers that interface's operations, parameter kinds and
 * wire names with the SOAP runtime, and builds proxies. CreateHOSServicesProxy checks the
 * transport against the interface name that InitializeHOSServices registers, so registration has
 * to come first. Environment variables supply the WSDL location, CA bundle, request timeout and
 * answer size cap. The proxy holds its transport by shared pointer, so a transport the caller
 * passes in stays shared with the caller.
 */
#include "hos/HOSServices.h"

#include <climits>
#include <cstdlib>

#include "platform/soap/InvokeRegistry.h"
#include "platform/soap/SOAPErrors.h"
#include "platform/soap/SOAPHTTPClient.h"

using namespace soap;

namespace {

// The one key used for registration, for every invocation and for the support check; changing it
// in only one of these places would break the match.
const char* const InterfaceName = "HOSServicesSoap";

// An unset variable and an empty one both come back as "", so callers treat empty as unset.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A whole positive number up to max from the environment; 0 when it is unset or anything else.
long PositiveEnv(const char* name, long max) {
    // Examples: "30" gives 30; "30s" leaves end on 's' and gives 0; "-5" gives 0; "" gives 0
    // because of the empty check; a value too big for long makes strtol return LONG_MAX, which is
    // above max and gives 0; leading spaces are skipped by strtol, so " 30" gives 30.
    std::string text = Env(name);
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value > 0 && value <= max ? value : 0;
}

// Forwards each operation to the transport object as a call of the registered interface.
class THOSServicesSoapProxy : public HOSServicesSoap {
public:
    explicit THOSServicesSoapProxy(std::shared_ptr<THTTPRIO> rio) : FRIO(std::move(rio)) {}

    // Arguments are listed in the order of the operation's parameters in Operations(), and each
    // value's type matches the kind registered there.
    ArrayOfString DutyStatusGrouped(const std::string& Version, const ArrayOfInt& Group_IDs,
                                    const std::string& StartDate, const std::string& EndDate) override {
        return Strings(Call("DutyStatusGrouped", {Version, Group_IDs, StartDate, EndDate}));
    }
    ArrayOfString DutyStatusDrivers(const std::string& Version, const ArrayOfInt& Driver_IDs,
                                    const std::string& StartDate, const std::string& EndDate) override {
        return Strings(Call("DutyStatusDrivers", {Version, Driver_IDs, StartDate, EndDate}));
    }
    ArrayOfString DutyStatusDriver(const std::string& Version, std::int32_t Driver_ID, const std::string& StartDate,
                                   const std::string& EndDate) override {
        return Strings(Call("DutyStatusDriver", {Version, Driver_ID, StartDate, EndDate}));
    }
    ArrayOfString DutyStatusCompanyDriver(const std::string& Version, const std::string& CompanyDriverID,
                                          const std::string& StartDate, const std::string& EndDate) override {
        return Strings(Call("DutyStatusCompanyDriver", {Version, CompanyDriverID, StartDate, EndDate}));
    }
    std::string DriverHoursEx(std::int32_t DaysBack, std::int32_t Group_ID, const std::string& Username,
                              const std::string& Password) override {
        return Text(Call("DriverHoursEx", {DaysBack, Group_ID, Username, Password}));
    }
    std::string DriverHoursExAlt(std::int32_t DaysBack, std::int32_t Group_ID, const std::string& Username,
                                 const std::string& Password, std::int32_t Mode) override {
        return Text(Call("DriverHoursExAlt", {DaysBack, Group_ID, Username, Password, Mode}));
    }
    std::string DriverHours(rtl::TDateTime start, rtl::TDateTime end_, std::int32_t group_id) override {
        // TDateTime is wrapped in TXSDateTime to match the DateTime kind registered for these
        // parameters.
        return Text(Call("DriverHours", {TXSDateTime{start}, TXSDateTime{end_}, group_id}));
    }
    std::string DriverHoursAlt(rtl::TDateTime start, rtl::TDateTime end_, std::int32_t group_id,
                               std::int32_t mode) override {
        return Text(Call("DriverHoursAlt", {TXSDateTime{start}, TXSDateTime{end_}, group_id, mode}));
    }
    bool Login(const std::string& Username, const std::string& Password) override {
        // Login is the only operation whose result kind is Boolean.
        return std::get<bool>(Call("Login", {Username, Password}));
    }
    // The result of Logout is registered as None and is discarded here.
    void Logout() override { Call("Logout", {}); }

private:
    TSOAPValue Call(const std::string& operation, std::vector<TSOAPValue> args) {
        return FRIO->Invoke(InterfaceName, operation, args);
    }
    // std::get throws std::bad_variant_access if the returned value holds a different alternative
    // than the one the operation registers.
    static ArrayOfString Strings(TSOAPValue v) { return std::get<std::vector<std::string>>(std::move(v)); }
    static std::string Text(TSOAPValue v) { return std::get<std::string>(std::move(v)); }

    std::shared_ptr<THTTPRIO> FRIO;
};

// The last two fields are left empty for every parameter.
TParamInfo Param(const char* name, TSOAPKind kind) { return TParamInfo{name, kind, "", ""}; }

// The names here must be the element names the service uses, except end_, which
// InitializeHOSServices maps to "end" on the wire.
std::vector<TMethodInfo> Operations() {
    using K = TSOAPKind;
    auto op = [](const char* name, std::vector<TParamInfo> params, K result) {
        TMethodInfo m;
        m.Name = name;
        m.Params = std::move(params);
        m.ResultKind = result;
        return m;
    };
    // In the order of the interface.
    return {
        op("DutyStatusGrouped",
           {Param("Version", K::String), Param("Group_IDs", K::IntArray), Param("StartDate", K::String),
            Param("EndDate", K::String)},
           K::StringArray),
        op("DutyStatusDrivers",
           {Param("Version", K::String), Param("Driver_IDs", K::IntArray), Param("StartDate", K::String),
            Param("EndDate", K::String)},
           K::StringArray),
        op("DutyStatusDriver",
           {Param("Version", K::String), Param("Driver_ID", K::Integer), Param("StartDate", K::String),
            Param("EndDate", K::String)},
           K::StringArray),
        op("DutyStatusCompanyDriver",
           {Param("Version", K::String), Param("CompanyDriverID", K::String), Param("StartDate", K::String),
            Param("EndDate", K::String)},
           K::StringArray),
        op("DriverHoursEx",
           {Param("DaysBack", K::Integer), Param("Group_ID", K::Integer), Param("Username", K::String),
            Param("Password", K::String)},
           K::String),
        op("DriverHoursExAlt",
           {Param("DaysBack", K::Integer), Param("Group_ID", K::Integer), Param("Username", K::String),
            Param("Password", K::String), Param("Mode", K::Integer)},
           K::String),
        op("DriverHours", {Param("start", K::DateTime), Param("end_", K::DateTime), Param("group_id", K::Integer)},
           K::String),
        op("DriverHoursAlt",
           {Param("start", K::DateTime), Param("end_", K::DateTime), Param("group_id", K::Integer),
            Param("mode", K::Integer)},
           K::String),
        op("Login", {Param("Username", K::String), Param("Password", K::String)}, K::Boolean),
        op("Logout", {}, K::None),
    };
}

}  // namespace

std::string HOSServicesWSDLLocation() {
    std::string url = Env("QUARROW_WSDL_URL");
    return url.empty() ? HOSServicesDefaultWSDL : url;
}

void InitializeHOSServices() {
    auto& reg = InvRegistry();
    reg.RegisterInterface(InterfaceName, HOSServicesNamespace, "utf-8", Operations());
    // Every operation shares one SOAP action pattern: the namespace followed by "/" and the
    // operation name placeholder.
    reg.RegisterDefaultSOAPAction(InterfaceName, std::string(HOSServicesNamespace) + "/%operationName%");
    reg.RegisterInvokeOptions(InterfaceName, ioDocument | ioLiteral);

    struct TReturn {
        const char* Operation;
        const char* Element;
        bool Optional;
    };
    // Each result element is named after its operation with "Result" appended; Login's is the only
    // one marked not optional.
    for (const TReturn& r :
         {TReturn{"DutyStatusGrouped", "DutyStatusGroupedResult", true},
          TReturn{"DutyStatusDrivers", "DutyStatusDriversResult", true},
          TReturn{"DutyStatusDriver", "DutyStatusDriverResult", true},
          TReturn{"DutyStatusCompanyDriver", "DutyStatusCompanyDriverResult", true},
          TReturn{"DriverHoursEx", "DriverHoursExResult", true},
          TReturn{"DriverHoursExAlt", "DriverHoursExAltResult", true},
          TReturn{"DriverHours", "DriverHoursResult", true}, TReturn{"DriverHoursAlt", "DriverHoursAltResult", true},
          TReturn{"Login", "LoginResult", false}})
        reg.RegisterReturnParamName(InterfaceName, r.Operation, r.Element, r.Optional);

    // Items of the id arrays are written as "int" elements.
    reg.RegisterArrayItemName(InterfaceName, "DutyStatusGrouped", "Group_IDs", "int");
    reg.RegisterArrayItemName(InterfaceName, "DutyStatusDrivers", "Driver_IDs", "int");
    // The empty parameter name applies to the result of each duty-status operation, whose items
    // are "string" elements.
    for (const char* op : {"DutyStatusGrouped", "DutyStatusDrivers", "DutyStatusDriver", "DutyStatusCompanyDriver"})
        reg.RegisterArrayItemName(InterfaceName, op, "", "string");
    // The C++ parameter is named end_, while the service expects "end".
    reg.RegisterExternalParamName(InterfaceName, "DriverHours", "end_", "end");
    reg.RegisterExternalParamName(InterfaceName, "DriverHoursAlt", "end_", "end");

    // Ties the two array aliases to schema types of the same name in the service namespace.
    RemClassRegistry().RegisterXSInfo("ArrayOfInt", HOSServicesNamespace, "ArrayOfInt");
    RemClassRegistry().RegisterXSInfo("ArrayOfString", HOSServicesNamespace, "ArrayOfString");
}

std::shared_ptr<HOSServicesSoap> CreateHOSServicesProxy(bool UseWSDL, std::string Addr,
                                                        std::shared_ptr<THTTPRIO> HTTPRIO) {
    // A given Addr is used as is, for either mode.
    if (Addr.empty()) Addr = UseWSDL ? HOSServicesWSDLLocation() : HOSServicesDefaultEndpoint;
    std::shared_ptr<THTTPRIO> rio = HTTPRIO;
    if (!rio) {
        rio = std::make_shared<THTTPRIO>();
        // The CA bundle variable is passed on as read, even when it is empty.
        rio->HTTPWebNode().SetCABundle(Env("QUARROW_CA_BUNDLE"));
        // The cap of INT_MAX / 1000 keeps seconds * 1000 within int; for example, 600 becomes
        // 600000 ms. When the variable is invalid, no timeout is set here.
        if (long seconds = PositiveEnv("QUARROW_REQUEST_TIMEOUT", INT_MAX / 1000))
            rio->HTTPWebNode().SetRequestTimeout(static_cast<int>(seconds * 1000));
        // The value is in MiB and is shifted into bytes, so 256 becomes 268435456.
        if (long mb = PositiveEnv("QUARROW_MAX_ANSWER_MB", 1L << 20))
            rio->HTTPWebNode().SetMaxAnswerBytes(static_cast<std::size_t>(mb) << 20);
    }
    // A transport made here and not handed out is freed with rio when this fails.
    if (!rio->Supports(InterfaceName)) throw ESOAPError("Interface not supported: HOSServicesSoap");
    // Here Addr is treated as a WSDL location, and the endpoint comes from the named service and
    // port; otherwise Addr is the endpoint URL.
    if (UseWSDL) {
        rio->SetWSDLLocation(Addr);
        rio->SetService("HOSServices");
        rio->SetPort("HOSServicesSoap");
    } else {
        rio->SetURL(Addr);
    }
    // The proxy shares ownership of the transport, including one the caller supplied.
    return std::make_shared<THOSServicesSoapProxy>(std::move(rio));
}
