#pragma once
// The XML side of the SOAP client runtime: request envelopes (SOAP 1.1, document/literal), answers and faults,
// and the service address in a WSDL. Everything is matched by namespace URI and local name, never by prefix.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/soap/InvokeRegistry.h"
#include "platform/soap/SOAPErrors.h"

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

// The tree of an XML text takes tens of bytes a node, so an answer of millions of tiny elements would need many
// times its size in memory. Every tree read here is built within a budget of a few times the text (at least
// MinXmlTreeBudget); an answer that needs more is refused with EXmlTooManyElements before memory runs out.
inline constexpr const char* TooManyElementsMessage =
    "The answer of the service holds too many XML elements for its size";
inline constexpr std::size_t MinXmlTreeBudget = std::size_t(4) << 20;

class EXmlTooManyElements : public ESOAPError {
public:
    using ESOAPError::ESOAPError;
};

// The budget of what is built from a text of textSize bytes: factor times the text, at least MinXmlTreeBudget.
std::size_t XmlTreeBudget(std::size_t textSize, std::size_t factor);

// While it lives, the XML trees built on this thread take their memory from it: past its bytes the parser gets
// none and stops with "Could not allocate memory", and Exhausted() tells why. A budget opened inside another
// counts alone until it closes.
class TXmlTreeBudget {
public:
    explicit TXmlTreeBudget(std::size_t bytes);
    ~TXmlTreeBudget();
    TXmlTreeBudget(const TXmlTreeBudget&) = delete;
    TXmlTreeBudget& operator=(const TXmlTreeBudget&) = delete;

    // Takes bytes from the budget, as the parser does for its tree; false (and exhausted) when they are not left.
    bool Take(std::size_t bytes);
    bool Exhausted() const { return FExhausted; }
    std::size_t Left() const { return FLeft; }

private:
    std::size_t FLeft;
    bool FExhausted = false;
    TXmlTreeBudget* FOuter;
};

// Reads the result of a call from an answer envelope. A soap:Fault raises ERemotableException carrying the
// fault string ("SOAP fault <faultcode> without a message" when it is empty); an answer that is not a SOAP message, or
// lacks a required result, raises ESOAPError.
// The tree and the result may take twice the answer's size; more raises EXmlTooManyElements.
TSOAPValue ParseResponse(const TMethodInfo& method, const std::string& ns, const std::string& xml);
// The same, reading the text in place: the caller's copy is used up instead of copied.
TSOAPValue ParseResponse(const TMethodInfo& method, const std::string& ns, std::string&& xml);

// True when xml is a SOAP envelope whose body holds a fault; it is then raised as ERemotableException. Its tree
// has the answer's budget: a text ParseResponse refuses is refused here too.
void RaiseIfFault(const std::string& xml);
void RaiseIfFault(std::string&& xml);

struct TWSDLPort {
    std::string Location;         // the soap:address of the port
    std::string TargetNamespace;  // the definitions' targetNamespace, empty when absent
};

// Finds the SOAP 1.1 address of one port of one service. Raises ESOAPError naming what is missing. A WSDL is
// dense in attributes by nature: its tree may take three times its size.
TWSDLPort ParseWSDL(const std::string& xml, const std::string& service, const std::string& port);
TWSDLPort ParseWSDL(std::string&& xml, const std::string& service, const std::string& port);

// XML Schema dateTime text of a day number, and back. The text carries no time-zone offset; on reading, an
// offset or "Z" is accepted and ignored (the value is taken as written), and so are fractional seconds; any
// other text, out-of-range fields included, raises ESOAPError.
std::string DateTimeToXSDateTime(rtl::TDateTime value);
rtl::TDateTime XSDateTimeToDateTime(const std::string& text);

}  // namespace soap
