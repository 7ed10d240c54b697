// Envelopes, answers, faults and WSDL addresses, without a network.
#include "platform/soap/SOAPXml.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/soap/SOAPErrors.h"

using namespace soap;

namespace {

const std::string NS = "urn:test:hos";

TInterfaceInfo TestInterface() {
    TInterfaceInfo info;
    info.Name = "ITest";
    info.Namespace = NS;
    info.WSDLEncoding = "utf-8";
    info.SOAPAction = NS + "/%operationName%";
    info.Options = ioDocument | ioLiteral;
    TMethodInfo m;
    m.Name = "Mixed";
    m.Params = {{"Text", TSOAPKind::String, "", ""},
                {"Ids", TSOAPKind::IntArray, "", "int"},
                {"end_", TSOAPKind::DateTime, "end", ""},
                {"Flag", TSOAPKind::Boolean, "", ""},
                {"Count", TSOAPKind::Integer, "", ""}};
    info.Methods.push_back(m);
    return info;
}

TMethodInfo Returning(TSOAPKind kind, bool optional = false) {
    TMethodInfo m;
    m.Name = "Op";
    m.ResultKind = kind;
    m.ReturnName = "OpResult";
    m.ReturnOptional = optional;
    m.ResultItemName = "string";
    return m;
}

std::string Answer(const std::string& inner, const std::string& envPrefix = "soap") {
    std::string p = envPrefix.empty() ? "" : envPrefix + ":";
    std::string decl = envPrefix.empty() ? "xmlns" : "xmlns:" + envPrefix;
    return "<" + p + "Envelope " + decl + "=\"http://schemas.xmlsoap.org/soap/envelope/\"><" + p + "Body>" + inner +
           "</" + p + "Body></" + p + "Envelope>";
}

}  // namespace

TEST(SOAPXml, RequestCarriesParametersInOrderEscapedAndUnderTheirWireNames) {
    auto info = TestInterface();
    std::string xml = BuildRequest(
        info, info.Methods[0], NS,
        {std::string("a&b<c>\r\nd"), std::vector<std::int32_t>{7, -2}, TXSDateTime{42571.5}, true, std::int32_t{-5}});
    EXPECT_EQ(xml,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
              "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><Mixed xmlns=\"urn:test:hos\">"
              "<Text>a&amp;b&lt;c&gt;&#xD;\nd</Text><Ids><int>7</int><int>-2</int></Ids>"
              "<end>2016-07-20T12:00:00.000</end><Flag>true</Flag><Count>-5</Count></Mixed></soap:Body>"
              "</soap:Envelope>");
}

TEST(SOAPXml, RequestRefusesWhatItCannotSend) {
    auto info = TestInterface();
    const auto& m = info.Methods[0];
    std::vector<TSOAPValue> good{std::string(), std::vector<std::int32_t>{}, TXSDateTime{}, false, std::int32_t{0}};
    auto wrongKind = good;
    wrongKind[4] = std::string("5");
    auto controlChar = good;
    controlChar[0] = std::string("a\x01");
    EXPECT_NO_THROW(BuildRequest(info, m, NS, good));
    EXPECT_THROW(BuildRequest(info, m, NS, wrongKind), ESOAPError);
    EXPECT_THROW(BuildRequest(info, m, NS, controlChar), ESOAPError);
    EXPECT_THROW(BuildRequest(info, m, NS, {}), ESOAPError);
    info.Options = ioDefault;  // only document/literal is spoken
    EXPECT_THROW(BuildRequest(info, m, NS, good), ESOAPError);
}

TEST(SOAPXml, ResultsAreFoundByNamespaceWhateverThePrefix) {
    struct Case {
        const char* Name;
        std::string Xml;
    };
    const Case cases[] = {
        {"soap prefix", Answer("<OpResponse xmlns=\"urn:test:hos\"><OpResult><string>a</string>"
                               "<string>b &amp; c</string></OpResult></OpResponse>")},
        {"other prefixes", Answer("<h:OpResponse xmlns:h=\"urn:test:hos\"><h:OpResult><h:string>a</h:string>"
                                  "<h:string>b &amp; c</h:string></h:OpResult></h:OpResponse>",
                                  "env")},
        {"default namespace envelope", Answer("<OpResponse xmlns=\"urn:test:hos\"><OpResult><string>a</string>"
                                              "<string><![CDATA[b & c]]></string></OpResult></OpResponse>",
                                              "")},
        {"unqualified children", Answer("<h:OpResponse xmlns:h=\"urn:test:hos\"><OpResult><string>a</string>"
                                        "<string>b &amp; c</string></OpResult></h:OpResponse>")},
    };
    for (const auto& c : cases) {
        auto v = ParseResponse(Returning(TSOAPKind::StringArray), NS, c.Xml);
        EXPECT_EQ(std::get<std::vector<std::string>>(v), (std::vector<std::string>{"a", "b & c"})) << c.Name;
    }
    // Items of another namespace are not ours.
    auto foreign = ParseResponse(Returning(TSOAPKind::StringArray), NS,
                                 Answer("<OpResponse xmlns=\"urn:test:hos\"><OpResult><string>a</string>"
                                        "<x:string xmlns:x=\"urn:other\">b</x:string></OpResult></OpResponse>"));
    EXPECT_EQ(std::get<std::vector<std::string>>(foreign), std::vector<std::string>{"a"});
}

TEST(SOAPXml, ScalarResultsMissingAndNilValues) {
    auto parse = [](TSOAPKind kind, const std::string& result, bool optional = false) {
        return ParseResponse(Returning(kind, optional), NS,
                             Answer("<OpResponse xmlns=\"urn:test:hos\" "
                                    "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">" +
                                    result + "</OpResponse>"));
    };
    EXPECT_EQ(std::get<bool>(parse(TSOAPKind::Boolean, "<OpResult>true</OpResult>")), true);
    EXPECT_EQ(std::get<bool>(parse(TSOAPKind::Boolean, "<OpResult> 0 </OpResult>")), false);
    EXPECT_THROW(parse(TSOAPKind::Boolean, "<OpResult>yes</OpResult>"), ESOAPError);
    EXPECT_THROW(parse(TSOAPKind::Boolean, ""), ESOAPError);  // a required result is missing
    EXPECT_EQ(std::get<std::int32_t>(parse(TSOAPKind::Integer, "<OpResult>-2147483648</OpResult>")), INT32_MIN);
    EXPECT_THROW(parse(TSOAPKind::Integer, "<OpResult>2147483648</OpResult>"), ESOAPError);
    EXPECT_EQ(std::get<std::string>(parse(TSOAPKind::String, "<OpResult>  x  </OpResult>")), "  x  ");
    EXPECT_EQ(std::get<std::string>(parse(TSOAPKind::String, "", true)), "");
    EXPECT_TRUE(std::get<std::vector<std::string>>(parse(TSOAPKind::StringArray, "", true)).empty());
    EXPECT_TRUE(
        std::get<std::vector<std::string>>(parse(TSOAPKind::StringArray, "<OpResult i:nil=\"true\" />", true)).empty());
    EXPECT_DOUBLE_EQ(
        std::get<TXSDateTime>(parse(TSOAPKind::DateTime, "<OpResult>2016-07-20T12:00:00</OpResult>")).Value, 42571.5);
}

TEST(SOAPXml, FaultsAndForeignDocumentsRaise) {
    const std::string fault = Answer(
        "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>No such company driver</faultstring>"
        "<detail><e>id D9</e></detail></soap:Fault>");
    try {
        ParseResponse(Returning(TSOAPKind::Boolean), NS, fault);
        FAIL() << "no fault raised";
    } catch (const ERemotableException& e) {
        EXPECT_EQ(e.Message(), "No such company driver");
        EXPECT_EQ(e.FaultCode(), "soap:Server");
        EXPECT_EQ(e.FaultDetail(), "id D9");
    }
    EXPECT_THROW(RaiseIfFault(fault), ERemotableException);
    EXPECT_NO_THROW(RaiseIfFault("Internal Server Error"));

    const std::string notSoap[] = {
        "",
        "<html><body>Gateway</body></html>",
        "<Envelope xmlns=\"http://www.w3.org/2003/05/soap-envelope\"><Body/></Envelope>",  // SOAP 1.2
        Answer("<OpResponse xmlns=\"urn:test:hos\"><OpResult>tr"),
    };
    for (const auto& xml : notSoap) {
        EXPECT_THROW(ParseResponse(Returning(TSOAPKind::Boolean), NS, xml), ESOAPError) << xml;
        EXPECT_NO_THROW(RaiseIfFault(xml));
    }
}

TEST(SOAPXml, AFaultWithoutTextStillSaysWhatHappened) {
    const std::pair<const char*, const char*> cases[] = {
        {"<faultcode>soap:Server</faultcode><faultstring></faultstring>", "SOAP fault soap:Server without a message"},
        {"<faultcode> soap:Client </faultcode><faultstring>  </faultstring>",
         "SOAP fault soap:Client without a message"},
        {"<faultcode>soap:Server</faultcode>", "SOAP fault soap:Server without a message"},
        {"<faultstring/>", "SOAP fault without a message"},
    };
    for (const auto& [inner, message] : cases) {
        try {
            RaiseIfFault(Answer(std::string("<soap:Fault>") + inner + "</soap:Fault>"));
            ADD_FAILURE() << "no fault raised: " << inner;
        } catch (const ERemotableException& e) {
            EXPECT_EQ(e.Message(), message) << inner;
        }
    }
}

TEST(SOAPXml, WSDLGivesTheAddressOfTheNamedPort) {
    const std::string wsdl =
        "<d:definitions xmlns:d=\"http://schemas.xmlsoap.org/wsdl/\" xmlns:s=\"http://schemas.xmlsoap.org/wsdl/soap/\""
        " xmlns:s12=\"http://schemas.xmlsoap.org/wsdl/soap12/\" targetNamespace=\"urn:real\">"
        "<d:service name=\"Other\"><d:port name=\"P\"><s:address location=\"https://wrong/\"/></d:port></d:service>"
        "<d:service name=\"Svc\">"
        "<d:port name=\"P12\"><s12:address location=\"https://soap12/\"/></d:port>"
        "<d:port name=\"P\"><s:address location=\"https://right/x.asmx\"/></d:port>"
        "</d:service></d:definitions>";
    auto port = ParseWSDL(wsdl, "Svc", "P");
    EXPECT_EQ(port.Location, "https://right/x.asmx");
    EXPECT_EQ(port.TargetNamespace, "urn:real");

    const std::pair<const char*, const char*> missing[] = {{"Nope", "P"}, {"Svc", "Nope"}, {"Svc", "P12"}};
    for (const auto& [service, p] : missing) EXPECT_THROW(ParseWSDL(wsdl, service, p), ESOAPError) << service << p;
    EXPECT_THROW(ParseWSDL("<definitions/>", "Svc", "P"), ESOAPError);  // no WSDL namespace
}

TEST(SOAPXml, DateTimesRoundTrip) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "1899-12-30T00:00:00.000"},
        {42571.5873263889, "2016-07-20T14:05:45.000"},
        {36526.999999999, "2000-01-02T00:00:00.000"},  // rounds up into the next day
        {-1.25, "1899-12-29T06:00:00.000"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(DateTimeToXSDateTime(value), text) << value;
        EXPECT_NEAR(XSDateTimeToDateTime(text), std::round(value * 86400) / 86400, 1e-6) << text;
    }
    // A time-zone designator and fractional seconds are read; the value is taken as written.
    for (const char* text : {"2016-07-20T14:05:45Z", "2016-07-20T14:05:45+02:00", "2016-07-20T14:05:45-05:30",
                             "2016-07-20T14:05:44.99999", "2016-07-20T14:05:45.000Z"})
        EXPECT_NEAR(XSDateTimeToDateTime(text), 42571.5873263889, 1e-6) << text;
    EXPECT_DOUBLE_EQ(XSDateTimeToDateTime("2016-07-19T24:00:00"), 42571.0);  // the end of the day

    for (const char* text :
         {"2016-02-30T00:00:00", "yesterday", "2016-257-20T00:00:00", "2016-07-20T-1:00:00",
          "2016-07-20T14:05:45 and more", "2016-07-20T14:05:45+02", "2016-07-20T14:05:45+15:00", "2016-07-20T14:05",
          "2016-7-20T14:05:45", "2016-07-20 14:05:45", "2016-07-20T14:60:00", "2016-07-20T14:05:60",
          "2016-07-20T24:00:01", "2016-07-20T14:05:45.", "0000-07-20T14:05:45", "+2016-07-20T14:05:45",
          "2016-07-20T14:05:+5", "2016-07-20T14:05:45Z+01:00"})
        EXPECT_THROW(XSDateTimeToDateTime(text), ESOAPError) << text;
}
