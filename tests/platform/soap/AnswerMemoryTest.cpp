// Answers made of millions of tiny elements are refused before their tree outgrows the memory of a few times
// their size: the answer to a call, the fault body of an HTTP error and the WSDL, each read through the
// client from a real HTTP server, in a child process under a limit on its address space.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <limits>
#include <pugixml.hpp>
#include <string>
#include <thread>

#include "platform/soap/SOAPErrors.h"
#include "platform/soap/SOAPHTTPClient.h"
#include "platform/soap/SOAPXml.h"
#include "tests/platform/soap/MemoryLimit.h"

using namespace soap;

namespace {

const char* const Iface = "MemoryTestSoap";
const std::string NS = "urn:test:memory";
const std::string Refusal = "The answer of the service holds too many XML elements for its size";

void RegisterInterface() {
    static const bool registered = [] {
        TMethodInfo get{"Get", {}, TSOAPKind::StringArray, "GetResult", true, "string"};
        InvRegistry().RegisterInterface(Iface, NS, "utf-8", {get});
        InvRegistry().RegisterDefaultSOAPAction(Iface, NS + "/%operationName%");
        InvRegistry().RegisterInvokeOptions(Iface, ioDocument | ioLiteral);
        return true;
    }();
    (void)registered;
}

// A plain HTTP server on 127.0.0.1 with one canned answer for GET (the WSDL) and one for POST (the call).
// Each connection gets one answer and is closed.
class TCannedServer {
public:
    TCannedServer() {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(FSocket, 8) != 0)
            throw std::runtime_error("cannot listen");
        socklen_t length = sizeof addr;
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &length);
        FPort = ntohs(addr.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TCannedServer() {
        FStopping = true;
        shutdown(FSocket, SHUT_RDWR);
        close(FSocket);
        FThread.join();
    }

    std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FPort) + path; }

    // Set before the client runs; the serving thread only reads them.
    std::string WSDL;
    int PostStatus = 200;
    std::string PostBody;

private:
    void Serve() {
        while (!FStopping) {
            const int client = accept(FSocket, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[65536];
            size_t headerEnd = std::string::npos;
            size_t contentLength = 0;
            for (ssize_t n; (n = read(client, buffer, sizeof buffer)) > 0;) {
                request.append(buffer, static_cast<size_t>(n));
                if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
                    const auto at = request.find("Content-Length: ");
                    if (at != std::string::npos && at < headerEnd) contentLength = std::stoul(request.substr(at + 16));
                }
                if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + contentLength) break;
            }
            const bool post = request.rfind("POST", 0) == 0;
            const std::string& body = post ? PostBody : WSDL;
            const int status = post ? PostStatus : 200;
            std::string head =
                "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Internal Server Error") +
                "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n";
            head += body;
            for (size_t done = 0; done < head.size();) {
                const ssize_t n = write(client, head.data() + done, head.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            close(client);
        }
    }

    int FSocket = -1;
    int FPort = 0;
    std::atomic<bool> FStopping{false};
    std::thread FThread;
};

std::string Envelope(const std::string& body) {
    return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" + body +
           "</soap:Body></soap:Envelope>";
}

// About `bytes` of the given element, again and again.
std::string Repeated(const std::string& element, size_t bytes) {
    std::string text;
    text.reserve(bytes + element.size());
    while (text.size() < bytes) text += element;
    return text;
}

std::string WSDLFor(const std::string& endpoint, const std::string& filler = "") {
    return "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\""
           " targetNamespace=\"" +
           NS + "\"><documentation>" + filler +
           "</documentation><service name=\"S\"><port name=\"P\"><soap:address location=\"" + endpoint +
           "\"/></port></service></definitions>";
}

// One duty-status event as the service sends it: a string of about 500 bytes of escaped text.
const std::string OrdinaryEvent =
    "<string>&lt;Table&gt;&lt;DriverId&gt;1001&lt;/DriverId&gt;&lt;EventDate&gt;2024-03-04&lt;/EventDate&gt;"
    "&lt;EventTime&gt;05:30:00&lt;/EventTime&gt;&lt;EventStatusCode&gt;ON&lt;/EventStatusCode&gt;"
    "&lt;LocationName&gt;Springfield, IL&lt;/LocationName&gt;&lt;EventLatitude&gt;39.7817&lt;/EventLatitude&gt;"
    "&lt;EventLongitude&gt;-89.6501&lt;/EventLongitude&gt;&lt;TotalVehicleMiles&gt;245310&lt;/TotalVehicleMiles&gt;"
    "&lt;ShippingUnformation&gt;BOL 88120&lt;/ShippingUnformation&gt;&lt;EventUpdateText&gt;&lt;/EventUpdateText&gt;"
    "&lt;/Table&gt;</string>";

std::string OrdinaryAnswer(size_t events) {
    std::string items;
    items.reserve(events * OrdinaryEvent.size());
    for (size_t i = 0; i < events; ++i) items += OrdinaryEvent;
    return Envelope("<GetResponse xmlns=\"" + NS + "\"><GetResult>" + items + "</GetResult></GetResponse>");
}

constexpr size_t AnswerBytes = size_t(16) << 20;
// Room for the answer a few times over: enough for an answer read within four times its size, far too little
// for the tree of millions of tiny elements (tens of bytes each).
constexpr size_t Headroom = 8 * AnswerBytes;

// The outcome of one call through the client, in a child under the memory limit.
TLimitedRun CallUnderLimit(const TCannedServer& server) {
    return RunWithMemoryHeadroom(Headroom, [&] {
        THTTPRIO rio;
        rio.SetWSDLLocation(server.URL("/service?WSDL"));
        rio.SetService("S");
        rio.SetPort("P");
        const TSOAPValue result = rio.Invoke(Iface, "Get", {});
        return "items: " + std::to_string(std::get<std::vector<std::string>>(result).size());
    });
}

}  // namespace

TEST(AnswerMemory, AnswersOfTinyElementsAreRefusedWithinTheirMemory) {
    RegisterInterface();
    TCannedServer server;
    const std::string endpoint = server.URL("/service");
    struct Case {
        const char* What;
        std::string WSDL;
        int Status;
        std::string Body;
        std::string Refused;  // the URL the message names
    };
    const Case cases[] = {
        {"empty strings in the answer", WSDLFor(endpoint), 200,
         Envelope("<GetResponse xmlns=\"" + NS + "\"><GetResult>" + Repeated("<string/>", AnswerBytes) +
                  "</GetResult></GetResponse>"),
         endpoint},
        {"tiny elements in the fault of an HTTP 500", WSDLFor(endpoint), 500,
         Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>broken</faultstring><detail>" +
                  Repeated("<a/>", AnswerBytes) + "</detail></soap:Fault>"),
         endpoint},
        {"tiny elements in the WSDL", WSDLFor(endpoint, Repeated("<a/>", AnswerBytes)), 200, OrdinaryAnswer(10),
         server.URL("/service?WSDL")},
        {"attributes in the answer", WSDLFor(endpoint), 200,
         Envelope("<GetResponse xmlns=\"" + NS + "\"><GetResult a=\"\" " + Repeated("b=\"\" ", AnswerBytes) +
                  "/></GetResponse>"),
         endpoint},
    };
    for (const Case& c : cases) {
        server.WSDL = c.WSDL;
        server.PostStatus = c.Status;
        server.PostBody = c.Body;
        const TLimitedRun run = CallUnderLimit(server);
        EXPECT_EQ(run.ExitCode, 0) << c.What << ": signal " << run.Signal;
        EXPECT_EQ(run.Output, "exception: " + Refusal + " (" + c.Refused + ")") << c.What;
    }
}

TEST(AnswerMemory, AnOrdinaryAnswerIsReadUnderTheSameLimit) {
    RegisterInterface();
    TCannedServer server;
    server.WSDL = WSDLFor(server.URL("/service"));
    const size_t events = AnswerBytes / OrdinaryEvent.size();
    server.PostBody = OrdinaryAnswer(events);
    const TLimitedRun run = CallUnderLimit(server);
    EXPECT_EQ(run.ExitCode, 0) << "signal " << run.Signal;
    EXPECT_EQ(run.Output, "items: " + std::to_string(events));
}

// Without a memory limit (and so under a sanitizer too): the refusal is a rule on the answer, not an accident
// of the memory at hand, and it holds wherever an answer becomes a tree.
TEST(AnswerMemory, TheRefusalDependsOnTheAnswerAlone) {
    TMethodInfo method{"Get", {}, TSOAPKind::StringArray, "GetResult", true, "string"};
    const std::string dense = Envelope("<GetResponse xmlns=\"" + NS + "\"><GetResult>" +
                                       Repeated("<string/>", size_t(6) << 20) + "</GetResult></GetResponse>");
    auto refused = [](const std::function<void()>& read) {
        try {
            read();
        } catch (const ESOAPError& e) {
            return e.Message();
        }
        return std::string("accepted");
    };
    EXPECT_EQ(refused([&] { ParseResponse(method, NS, dense); }), Refusal);
    EXPECT_EQ(refused([&] { ParseResponse(method, NS, std::string(dense)); }), Refusal);
    EXPECT_EQ(refused([&] { RaiseIfFault(dense); }), Refusal);
    EXPECT_EQ(refused([&] { ParseWSDL(WSDLFor("http://h/s", Repeated("<a/>", size_t(6) << 20)), "S", "P"); }), Refusal);

    // Small answers are never refused, however dense; a WSDL is read at its natural density.
    const std::string small = Envelope("<GetResponse xmlns=\"" + NS + "\"><GetResult>" + Repeated("<string/>", 100000) +
                                       "</GetResult></GetResponse>");
    EXPECT_EQ(std::get<std::vector<std::string>>(ParseResponse(method, NS, small)).size(), 100000u / 9 + 1);
    std::string schema = Repeated(
        "<s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"CompanyDriverID\" type=\"s:string\" />", size_t(8) << 20);
    EXPECT_EQ(
        ParseWSDL(WSDLFor("http://h/s", "<s:schema xmlns:s=\"urn:s\">" + schema + "</s:schema>"), "S", "P").Location,
        "http://h/s");
}

// The budgets at their edge. An answer of empty string items, padded with blanks after its envelope (blanks add
// to its size, not to its tree): the tree may take twice the answer's size, and the strings of the result, at
// the size of a string each, what the tree left of that. One byte less than that size is refused.
TEST(AnswerMemory, EachBudgetRefusesAnAnswerOneByteShortOfItsEdge) {
    const std::size_t items = 100000;
    const std::string answer = Envelope("<GetResponse xmlns=\"" + NS + "\"><GetResult>" +
                                        Repeated("<string/>", 9 * items) + "</GetResult></GetResponse>");
    // What the tree of the answer takes, measured by a budget with room for any tree.
    auto treeBytes = [](std::string text) {
        const std::size_t all = std::numeric_limits<std::size_t>::max();
        TXmlTreeBudget room(all);
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_buffer_inplace(text.data(), text.size()));
        return all - room.Left();
    };
    const std::size_t tree = treeBytes(answer);
    ASSERT_EQ(treeBytes(answer + std::string(tree, ' ')), tree) << "blanks after the envelope add to the tree";
    ASSERT_GT(tree, MinXmlTreeBudget + 2) << "at the edges the budget must be twice the answer, above its least";

    const TMethodInfo noResult{"Get", {}, TSOAPKind::None, "", false, ""};
    const TMethodInfo strings{"Get", {}, TSOAPKind::StringArray, "GetResult", true, "string"};
    const struct {
        const char* What;
        std::size_t Edge;  // the smallest size of the answer that is read
        std::function<void(const std::string&)> Read;
    } cases[] = {
        {"the tree of an answer without a result", (tree + 1) / 2,
         [&](const std::string& xml) { ParseResponse(noResult, NS, xml); }},
        {"the tree of a fault check", (tree + 1) / 2, [](const std::string& xml) { RaiseIfFault(xml); }},
        {"the strings of the result", (tree + items * sizeof(std::string) + 1) / 2,
         [&](const std::string& xml) {
             EXPECT_EQ(std::get<std::vector<std::string>>(ParseResponse(strings, NS, xml)).size(), items);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_GT(c.Edge, answer.size());
        const std::string atTheEdge = answer + std::string(c.Edge - answer.size(), ' ');
        EXPECT_NO_THROW(c.Read(atTheEdge));
        try {
            c.Read(atTheEdge.substr(0, atTheEdge.size() - 1));
            ADD_FAILURE() << "one byte short of the edge is read";
        } catch (const EXmlTooManyElements& e) {
            EXPECT_EQ(e.Message(), Refusal);
        }
    }
}
