#pragma once
// The XML side of the SOAP client runtime: request envelopes (SOAP 1.1, document/literal), answers and faults,
// and the service address in a WSDL. Everything is matched by namespace URI and local name, never by prefix.
#include <string>
#include <vector>

#include "platform/soap/InvokeRegistry.h"

namespace soap {

inline constexpr const char* SOAPEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* WSDLNamespace = "http://schemas.xmlsoap.org/wsdl/";
inline constexpr const char* WSDLSOAPNamespace = "http://schemas.xmlsoap.org/wsdl/soap/";
inline constexpr const char* XMLSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// Text escaped for element content; a carriage return is sent as a character reference so it survives the
// receiver's line-end normalisation. Raises ESOAPError for characters XML 1.0 cannot carry.
std::string XmlEscape(const std::string& text);

// The request envelope of one call. ns is the namespace of the body element and the parameter elements.
std::string BuildRequest(const TInterfaceInfo& iface, const TMethodInfo& method, const std::string& ns,
                         const std::vector<TSOAPValue>& args);

// Reads the result of a call from an answer envelope. A soap:Fault raises ERemotableException carrying the
// fault string ("SOAP fault <faultcode> without a message" when it is empty); an answer that is not a SOAP message, or
// lacks a required result, raises ESOAPError.
TSOAPValue ParseResponse(const TMethodInfo& method, const std::string& ns, const std::string& xml);

// True when xml is a SOAP envelope whose body holds a fault; it is then raised as ERemotableException.
void RaiseIfFault(const std::string& xml);

struct TWSDLPort {
    std::string Location;         // the soap:address of the port
    std::string TargetNamespace;  // the definitions' targetNamespace, empty when absent
};

// Finds the SOAP 1.1 address of one port of one service. Raises ESOAPError naming what is missing.
TWSDLPort ParseWSDL(const std::string& xml, const std::string& service, const std::string& port);

// XML Schema dateTime text of a day number, and back. The text carries no time-zone offset; on reading, an
// offset or "Z" is accepted and ignored (the value is taken as written), and so are fractional seconds; any
// other text, out-of-range fields included, raises ESOAPError.
std::string DateTimeToXSDateTime(rtl::TDateTime value);
rtl::TDateTime XSDateTimeToDateTime(const std::string& text);

}  // namespace soap
