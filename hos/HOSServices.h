#pragma once
// The hours-of-service web service: its SOAP interface, the registration of that interface with the SOAP
// runtime, and the factory of its proxy.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace soap {
class THTTPRIO;
}

using ArrayOfInt = std::vector<std::int32_t>;
using ArrayOfString = std::vector<std::string>;

// The service vendor's host is not known to this program: these defaults sit in a reserved domain, and the
// environment variable QUARROW_WSDL_URL points the program at the real WSDL (the message namespace is then
// taken from that WSDL). QUARROW_CA_BUNDLE names a PEM file of trusted CAs in place of the system's.
inline constexpr const char* HOSServicesNamespace = "http://hos.quarrow.example/Webservices/HOSServices";
inline constexpr const char* HOSServicesDefaultEndpoint =
    "https://hos.quarrow.example/Quarrow/WebServices/HOSServices/HOSServices.asmx";
inline constexpr const char* HOSServicesDefaultWSDL =
    "https://hos.quarrow.example/Quarrow/WebServices/HOSServices/HOSServices.asmx?WSDL";

// The WSDL location the client uses: QUARROW_WSDL_URL when set and not empty, else the default.
std::string HOSServicesWSDLLocation();

// The remote interface. Every call goes to the service; failures raise soap::ESOAPError and its kin
// (soap::ERemotableException carries a fault of the service).
class HOSServicesSoap {
public:
    virtual ~HOSServicesSoap() = default;
    virtual ArrayOfString DutyStatusGrouped(const std::string& Version, const ArrayOfInt& Group_IDs,
                                            const std::string& StartDate, const std::string& EndDate) = 0;
    virtual ArrayOfString DutyStatusDrivers(const std::string& Version, const ArrayOfInt& Driver_IDs,
                                            const std::string& StartDate, const std::string& EndDate) = 0;
    virtual ArrayOfString DutyStatusDriver(const std::string& Version, std::int32_t Driver_ID,
                                           const std::string& StartDate, const std::string& EndDate) = 0;
    virtual ArrayOfString DutyStatusCompanyDriver(const std::string& Version, const std::string& CompanyDriverID,
                                                  const std::string& StartDate, const std::string& EndDate) = 0;
    virtual std::string DriverHoursEx(std::int32_t DaysBack, std::int32_t Group_ID, const std::string& Username,
                                      const std::string& Password) = 0;
    virtual std::string DriverHoursExAlt(std::int32_t DaysBack, std::int32_t Group_ID, const std::string& Username,
                                         const std::string& Password, std::int32_t Mode) = 0;
    virtual std::string DriverHours(rtl::TDateTime start, rtl::TDateTime end_, std::int32_t group_id) = 0;
    virtual std::string DriverHoursAlt(rtl::TDateTime start, rtl::TDateTime end_, std::int32_t group_id,
                                       std::int32_t mode) = 0;
    virtual bool Login(const std::string& Username, const std::string& Password) = 0;
    virtual void Logout() = 0;
};

// Registers the interface, its SOAP action, document/literal style, operation settings and array types with
// the SOAP runtime. Called once by the program's start-up; calling it again changes nothing.
void InitializeHOSServices();

// The proxy. An empty Addr becomes the WSDL location (UseWSDL) or the default endpoint. Without HTTPRIO a
// transport is made here, trusting QUARROW_CA_BUNDLE when that is set, giving up a request after
// QUARROW_REQUEST_TIMEOUT seconds (default 600) and an answer past QUARROW_MAX_ANSWER_MB MiB (default 256). With
// UseWSDL the endpoint is read from the WSDL's service "HOSServices", port "HOSServicesSoap", at the first call. The
// proxy and its transport live as long as a reference to it does.
std::shared_ptr<HOSServicesSoap> CreateHOSServicesProxy(bool UseWSDL = false, std::string Addr = "",
                                                        std::shared_ptr<soap::THTTPRIO> HTTPRIO = nullptr);
