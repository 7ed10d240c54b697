/*
 * Serves a SOAP hours-of-service endpoint with cpp-httplib on 127.0.0.1. Start loads the accounts
 * and the WSDL template from the fixture directory, registers GET and POST handlers on
 * EndpointPath and runs the server on a thread of its own. HandlePost parses the envelope, records
 * the request and picks a failure mode from the queued sequences and the standing settings. It
 * then builds the answer with Answer and sends it plainly or through a content provider that
 * truncates, drips, stalls or gzip-inflates it. Requests, failure settings, accounts and sessions
 * are shared between handler threads under Mutex, and Stop sets Stopping and signals StallEnd to
 * release every waiting handler.
 */
#include "tests/hos_sandbox/HosSandbox.h"

#include <httplib.h>
#include <zlib.h>
#include <pugixml.hpp>

#include <strings.h>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace hos_sandbox {
namespace {

const char* const SoapNS = "http://schemas.xmlsoap.org/soap/envelope/";
const char* const SessionCookie = "HosSession";

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Escapes text for element content and attribute values. A carriage return becomes a character
// reference, so XML line-end handling does not turn it into a line feed when the client parses it.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#xD;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string LocalName(const pugi::xml_node& n) {
    std::string name = n.name();
    auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Walks up from the element to the first element that declares xmlns (no prefix) or xmlns:prefix;
// for example, "soap:Body" looks for xmlns:soap. Returns "" when no element declares it.
std::string NamespaceOf(const pugi::xml_node& node) {
    std::string name = node.name();
    auto colon = name.find(':');
    std::string attr = colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
    for (auto n = node; n && n.type() == pugi::node_element; n = n.parent())
        if (auto a = n.attribute(attr.c_str())) return a.value();
    return {};
}

// Skips text, comment and whitespace nodes. Returns an empty node when there is no child element.
pugi::xml_node FirstElement(const pugi::xml_node& parent) {
    for (auto c : parent.children())
        if (c.type() == pugi::node_element) return c;
    return {};
}

// Answers use the prefix "s" for the envelope, unlike most clients, so a client that matches by prefix fails.
std::string Envelope(const std::string& body) {
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"") + SoapNS +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><s:Body>" + body + "</s:Body></s:Envelope>";
}

// The text is escaped, and the code is given the envelope's "s" prefix, as in "s:Client".
std::string FaultEnvelope(const std::string& code, const std::string& text) {
    return Envelope("<s:Fault><faultcode>s:" + code + "</faultcode><faultstring>" + Escape(text) +
                    "</faultstring><detail /></s:Fault>");
}

// Strips line ends, spaces and tabs from the end, but only spaces and tabs from the start.
std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    auto b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

// The library compresses answers for a client that accepts brotli at brotli's top quality, tens of milliseconds
// for an answer of a driver, and nothing lowers it; such a client gets gzip (or plain text) instead. The request
// is the library's own object, only handed to handlers as const.
void AnswerWithoutBrotli(const httplib::Request& req) {
    // Rewrites each Accept-Encoding value token by token: "gzip, br;q=1.0, deflate" becomes "gzip,
    // deflate", and a value naming only br becomes empty. The name before any ";" is compared
    // without case.
    auto& headers = const_cast<httplib::Request&>(req).headers;
    auto range = headers.equal_range("Accept-Encoding");
    for (auto it = range.first; it != range.second; ++it) {
        std::string kept;
        std::istringstream tokens(it->second);
        for (std::string token; std::getline(tokens, token, ',');) {
            token = Trim(token);
            std::string name = Trim(token.substr(0, token.find(';')));
            if (token.empty() || strcasecmp(name.c_str(), "br") == 0) continue;
            kept += (kept.empty() ? "" : ", ") + token;
        }
        it->second = kept;
    }
}

// The gzip form of prefix, mb MiB of blanks, then suffix.
std::string GzipWithPadding(const std::string& prefix, int mb, const std::string& suffix) {
    z_stream z{};
    // Window bits of 15 + 16 ask zlib for a gzip wrapper instead of a zlib one. Level 9 is zlib's
    // strongest compression, which keeps the megabytes of blanks small on the wire.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib cannot compress");
    std::string out;
    char buffer[65536];
    auto feed = [&](const std::string& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        // Drains deflate into the 64 KiB buffer until a call leaves room in it, which means all
        // its output has been taken. With Z_FINISH it also keeps going while input remains.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    };
    feed(prefix, Z_NO_FLUSH);
    const std::string blanks(1 << 20, ' ');
    // An mb of zero or less adds no padding.
    for (int i = 0; i < mb; ++i) feed(blanks, Z_NO_FLUSH);
    feed(suffix, Z_FINISH);
    deflateEnd(&z);
    return out;
}

// A call the client got wrong, answered with a client fault.
struct EBadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

std::string TRecordedRequest::Header(const std::string& name) const {
    for (const auto& [k, v] : Headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return {};
}

TFailure ParseFailure(const std::string& text) {
    if (text == "none") return TFailure::None;
    if (text == "http500") return TFailure::Http500;
    if (text == "truncated") return TFailure::Truncated;
    if (text == "stall") return TFailure::Stall;
    if (text == "drip") return TFailure::Drip;
    if (text == "inflate") return TFailure::Inflate;
    if (text == "empty-fault") return TFailure::EmptyFault;
    if (text == "control-chars") return TFailure::ControlChars;
    if (text == "silent") return TFailure::Silent;
    if (text == "headers") return TFailure::Headers;
    if (text == "cut") return TFailure::Cut;
    throw std::invalid_argument(
        "Unknown failure '" + text +
        "' (none, http500, truncated, stall, drip, inflate, empty-fault, control-chars, silent, headers, cut)");
}

struct THosSandbox::TImpl {
    TSandboxOptions Options;
    std::unique_ptr<httplib::Server> Server;
    std::thread Thread;
    int Port = 0;
    // Set by the server thread once listen_after_bind returns, so Start stops waiting even when
    // listening fails.
    std::atomic<bool> ListenEnded{false};

    // Guards every field below it, which the server's handler threads and the test's thread share.
    // Stopping together with StallEnd is the signal that ends every waiting failure mode.
    mutable std::mutex Mutex;
    std::condition_variable StallEnd;
    bool Stopping = false;
    std::vector<TRecordedRequest> Requests;
    // Keyed by operation name, with "" standing for every POST. An entry set to None falls through
    // to the "" entry.
    std::map<std::string, TFailure> Failures;
    std::map<std::string, std::deque<TFailure>> Sequences;
    std::map<std::string, std::string> Accounts;  // user name -> password
    std::map<std::string, std::string> Sessions;  // token -> user name
    std::string WSDLTemplate;
    // Seeded once per sandbox; its 64-bit draws become session tokens.
    std::mt19937_64 Random{std::random_device{}()};

    std::string BaseURL() const {
        return std::string(Options.Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port);
    }

    void LoadFixtures() {
        std::filesystem::path dir = Options.FixtureDir;
        // Each non-blank line that does not start with "#" holds a name, whitespace, then the
        // password, which may itself contain spaces. For example, "driver1  pass word" gives user
        // "driver1" and password "pass word". A later line for the same name replaces an earlier
        // one.
        std::istringstream accounts(ReadFile(dir / "accounts.txt"));
        for (std::string line; std::getline(accounts, line);) {
            line = Trim(line);
            if (line.empty() || line[0] == '#') continue;
            auto blank = line.find_first_of(" \t");
            if (blank == std::string::npos) throw std::runtime_error("accounts.txt: no password in '" + line + "'");
            Accounts[line.substr(0, blank)] = Trim(line.substr(blank + 1));
        }
        WSDLTemplate = ReadFile(dir / "HOSServices.wsdl");
    }

    // The strings of a driver's answer: one per line of its file; no file means no such driver.
    bool DriverRows(const std::string& id, std::vector<std::string>& rows) const {
        // Rejecting slashes, backslashes, "." and ".." keeps the id a single file name inside
        // drivers. An existing but empty file returns true with no rows. A trailing carriage
        // return is dropped from each line.
        if (id.empty() || id.find_first_of("/\\") != std::string::npos || id == "." || id == "..") return false;
        auto path = std::filesystem::path(Options.FixtureDir) / "drivers" / (id + ".txt");
        if (!std::filesystem::is_regular_file(path)) return false;
        std::istringstream in(ReadFile(path));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            rows.push_back(line);
        }
        return true;
    }

    std::string WSDL() const {
        std::string text = WSDLTemplate;
        // Each search resumes past the inserted value, so a value that contains the key is not
        // replaced again.
        auto put = [&](const std::string& key, const std::string& value) {
            for (auto pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + value.size()))
                text.replace(pos, key.size(), value);
        };
        put("{{NAMESPACE}}", Escape(Options.Namespace));
        put("{{LOCATION}}", Escape(Options.Endpoint.empty() ? BaseURL() + EndpointPath : Options.Endpoint));
        return text;
    }

    // Callers hold Mutex, because Sessions is read here. A match counts only at the start of the
    // header or after a space or ";", so "XHosSession=1" is ignored, while "a=1; HosSession=42"
    // gives token "42". A token that no session holds is skipped, and the next occurrence is
    // tried.
    std::string SessionUser(const httplib::Request& req) {
        std::string cookies = req.get_header_value("Cookie");
        std::string key = std::string(SessionCookie) + "=";
        for (auto pos = cookies.find(key); pos != std::string::npos; pos = cookies.find(key, pos + 1)) {
            if (pos != 0 && cookies[pos - 1] != ' ' && cookies[pos - 1] != ';') continue;
            auto end = cookies.find(';', pos);
            std::string token =
                cookies.substr(pos + key.size(), end == std::string::npos ? end : end - pos - key.size());
            auto it = Sessions.find(token);
            if (it != Sessions.end()) return it->second;
        }
        return {};
    }

    // Called before any failure handling, so even calls that are never answered are recorded. The
    // copy is built outside the lock.
    void Record(const httplib::Request& req, const std::string& operation) {
        TRecordedRequest r;
        r.Method = req.method;
        r.Target = req.target;
        for (const auto& [k, v] : req.headers) r.Headers.emplace_back(k, v);
        r.Body = req.body;
        r.RemotePort = req.remote_port;
        r.Operation = operation;
        std::lock_guard lock(Mutex);
        Requests.push_back(std::move(r));
    }

    // The query key "wsdl" matches without case and with any value. Every other GET gets 404, and
    // the request is recorded with an empty operation.
    void HandleGet(const httplib::Request& req, httplib::Response& res) {
        Record(req, "");
        AnswerWithoutBrotli(req);
        bool wantsWSDL = false;
        for (const auto& [k, v] : req.params)
            if (strcasecmp(k.c_str(), "wsdl") == 0) wantsWSDL = true;
        if (!wantsWSDL) {
            res.status = 404;
            res.set_content("Not found", "text/plain");
            return;
        }
        if (!Options.WSDLRedirect.empty()) {
            res.set_redirect(Options.WSDLRedirect, 302);
            return;
        }
        res.set_content(WSDL(), "text/xml; charset=utf-8");
    }

    void HandlePost(const httplib::Request& req, httplib::Response& res) {
        std::string operation;
        pugi::xml_document doc;
        pugi::xml_node call;
        // An operation is named only when the root is an Envelope and a Body child in the SOAP 1.1
        // namespace holds an element; if several Bodies match, the first element of the last one
        // is used. An unparsable body leaves the operation empty, which Answer turns into a client
        // fault.
        if (doc.load_buffer(req.body.data(), req.body.size())) {
            auto env = doc.document_element();
            if (LocalName(env) == "Envelope" && NamespaceOf(env) == SoapNS)
                for (auto b : env.children())
                    if (LocalName(b) == "Body" && NamespaceOf(b) == SoapNS) call = FirstElement(b);
            if (call) operation = LocalName(call);
        }
        Record(req, operation);
        AnswerWithoutBrotli(req);

        TFailure failure = TFailure::None;
        {
            std::lock_guard lock(Mutex);
            // The choice runs in this order: the next queued entry for the operation, then a
            // non-None setting for the operation, then a non-None setting for "". Popping under
            // the lock gives each concurrent call its own entry.
            if (auto it = Sequences.find(operation); it != Sequences.end() && !it->second.empty()) {
                failure = it->second.front();
                it->second.pop_front();
            } else {
                for (const auto& key : {operation, std::string()})
                    if (auto f = Failures.find(key); f != Failures.end() && f->second != TFailure::None) {
                        failure = f->second;
                        break;
                    }
            }
        }
        if (failure == TFailure::Silent) {
            // Nothing is written before the handler returns, and it returns only when the server stops.
            std::unique_lock lock(Mutex);
            // The wait releases Mutex, so other handlers and the test keep running while this one
            // blocks.
            StallEnd.wait(lock, [this] { return Stopping; });
            res.status = 503;
            return;
        }
        if (failure == TFailure::Http500) {
            res.status = 500;
            res.set_content("Internal Server Error", "text/plain");
            return;
        }

        std::string answer;
        try {
            // An empty runtime_error lands in the std::exception handler below, which gives a
            // Server fault with an empty faultstring.
            if (failure == TFailure::EmptyFault) throw std::runtime_error("");
            std::string body = Answer(req, res, call, operation);
            // Rows are escaped, so a closing tag inside a row reads "&lt;/EventUpdateText&gt;".
            // The 11 inserted bytes go right before it, and the search resumes at pos + 40, past
            // those bytes and the 24-byte marker. The inserted "&amp;#0;" decodes to the text
            // "&#0;".
            if (failure == TFailure::ControlChars)
                for (auto pos = body.find("&lt;/EventUpdateText&gt;"); pos != std::string::npos;
                     pos = body.find("&lt;/EventUpdateText&gt;", pos + 40))
                    body.insert(pos, "\x01\x0B&amp;#0;\xFF");
            answer = Envelope(body);
        } catch (const EBadRequest& e) {
            res.status = 500;
            answer = FaultEnvelope("Client", e.what());
        } catch (const std::exception& e) {
            res.status = 500;
            answer = FaultEnvelope("Server", e.what());
        }

        // The provider is called with growing offsets. It writes one byte per call and waits
        // DripIntervalMs before every byte but the first, returning false once Stopping turns true
        // during a wait. The lambda holds its own copy of answer.
        if (failure == TFailure::Drip) {
            res.set_content_provider(
                answer.size(), "text/xml; charset=utf-8",
                [this, answer](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset > 0) {
                        std::unique_lock lock(Mutex);
                        if (StallEnd.wait_for(lock, std::chrono::milliseconds(Options.DripIntervalMs),
                                              [this] { return Stopping; }))
                            return false;
                    }
                    sink.write(answer.data() + offset, 1);
                    return true;
                });
        } else if (failure == TFailure::Inflate) {
            // Sent as it is: a content provider with a length is not compressed again by the server.
            auto cut = answer.find("</s:Body>");
            // "</s:Body>" is always present because Envelope wrote it, so the blanks fall inside
            // the Body, after its content.
            auto body = std::make_shared<std::string>(
                GzipWithPadding(answer.substr(0, cut), Options.InflateMB, answer.substr(cut)));
            res.set_header("Content-Encoding", "gzip");
            res.set_content_provider(body->size(), "text/xml; charset=utf-8",
                                     [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                         // min bounds a call that asks for more than remains.
                                         sink.write(body->data() + offset, std::min(length, body->size() - offset));
                                         return true;
                                     });
        } else if (failure == TFailure::Truncated) {
            // Sends the first half of the bytes, for example 1000 of 2000. A fault keeps its 500.
            res.set_content(answer.substr(0, answer.size() / 2), "text/xml; charset=utf-8");
        } else if (failure == TFailure::Headers) {
            // The server has sent the status line and headers when it first asks for the body.
            res.set_content_provider(answer.size(), "text/xml; charset=utf-8",
                                     [this](size_t, size_t, httplib::DataSink&) {
                                         std::unique_lock lock(Mutex);
                                         StallEnd.wait(lock, [this] { return Stopping; });
                                         return false;
                                     });
        } else if (failure == TFailure::Cut) {
            // A provider that gives up ends the connection, short of the length the headers announced.
            res.set_content_provider(answer.size(), "text/xml; charset=utf-8",
                                     [answer](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;
                                         sink.write(answer.data(), answer.size() / 2);
                                         return true;
                                     });
        } else if (failure == TFailure::Stall) {
            // Unlike the other modes, Stall sends 200 even for a fault, overriding the 500 set
            // above.
            res.status = 200;
            res.set_content_provider(answer.size(), "text/xml; charset=utf-8",
                                     [this, answer](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) {
                                             sink.write(answer.data(), answer.size() / 2);
                                             return true;
                                         }
                                         std::unique_lock lock(Mutex);
                                         StallEnd.wait(lock, [this] { return Stopping; });
                                         return false;
                                     });
        } else {
            res.set_content(answer, "text/xml; charset=utf-8");
        }
    }

    // The body of a successful answer; a fault is raised as an exception.
    std::string Answer(const httplib::Request& req, httplib::Response& res, const pugi::xml_node& call,
                       const std::string& operation) {
        // The checks run in this order, and each failure raises a client fault: the envelope holds
        // a call, Content-Type starts with text/xml, the call is in Options.Namespace, and
        // SOAPAction is the namespace, "/" and the operation, inside double quotes.
        if (!call) throw EBadRequest("The request is not a SOAP 1.1 envelope");
        if (req.get_header_value("Content-Type").rfind("text/xml", 0) != 0)
            throw EBadRequest("Content-Type must be text/xml");
        const std::string& ns = Options.Namespace;
        if (NamespaceOf(call) != ns) throw EBadRequest("The operation element is not in the service namespace");
        std::string expectedAction = "\"" + ns + "/" + operation + "\"";
        if (req.get_header_value("SOAPAction") != expectedAction)
            throw EBadRequest("Unknown SOAPAction " + req.get_header_value("SOAPAction"));
        // Returns the text of the first child element with that local name in the service
        // namespace; an element with no text gives "".
        auto param = [&](const char* name) {
            for (auto c : call.children())
                if (c.type() == pugi::node_element && LocalName(c) == name && NamespaceOf(c) == ns)
                    return std::string(c.text().get());
            throw EBadRequest(std::string("Missing parameter ") + name);
        };
        // The answer element declares the service namespace as its default, so the result elements
        // inside it belong to that namespace without a prefix.
        std::string open = "<" + operation + "Response xmlns=\"" + Escape(ns) + "\">";
        std::string close = "</" + operation + "Response>";

        if (operation == "Login") {
            std::string user = param("Username"), password = param("Password");
            std::lock_guard lock(Mutex);
            auto it = Accounts.find(user);
            // An unknown user and a wrong password both answer false, without a fault.
            bool ok = it != Accounts.end() && it->second == password;
            if (ok) {
                // Each successful login adds a session, and earlier sessions of the same user
                // remain.
                std::string token = std::to_string(Random());
                Sessions[token] = user;
                res.set_header("Set-Cookie", std::string(SessionCookie) + "=" + token + "; path=/; HttpOnly");
            }
            return open + "<LoginResult>" + (ok ? "true" : "false") + "</LoginResult>" + close;
        }
        if (operation == "DutyStatusCompanyDriver") {
            // These three parameters are required but not used; only their presence is checked.
            param("Version"), param("StartDate"), param("EndDate");
            std::string id = param("CompanyDriverID");
            {
                std::lock_guard lock(Mutex);
                // The session check comes before the driver lookup, so a client that is not signed
                // in gets "Not signed in" even for an unknown id. Both cases are Server faults.
                if (SessionUser(req).empty()) throw std::runtime_error("Not signed in");
            }
            std::vector<std::string> rows;
            if (!DriverRows(id, rows)) throw std::runtime_error("No such company driver");
            std::string result = open + "<DutyStatusCompanyDriverResult>";
            for (const auto& row : rows) result += "<string>" + Escape(row) + "</string>";
            return result + "</DutyStatusCompanyDriverResult>" + close;
        }
        if (operation == "Logout") {
            std::lock_guard lock(Mutex);
            std::string cookies = req.get_header_value("Cookie");
            // Removes every session whose "HosSession=token" text appears anywhere in the Cookie
            // header. With no such cookie nothing is removed, and the answer is still an empty
            // success.
            for (auto it = Sessions.begin(); it != Sessions.end();)
                it = cookies.find(std::string(SessionCookie) + "=" + it->first) != std::string::npos
                         ? Sessions.erase(it)
                         : std::next(it);
            return open + close;
        }
        // Any other operation name gets a client fault.
        throw EBadRequest("The sandbox does not answer " + operation);
    }
};

THosSandbox::THosSandbox(TSandboxOptions options) : FImpl(std::make_unique<TImpl>()) {
    FImpl->Options = std::move(options);
}

THosSandbox::~THosSandbox() { Stop(); }

void THosSandbox::Start() {
    auto& d = *FImpl;
    // A second Start while the server runs does nothing. After Stop, Server is null again, and
    // Start rebuilds the server and reloads the fixtures.
    if (d.Server) return;
    // A client that gave up before its answer must not end the process that serves it.
    std::signal(SIGPIPE, SIG_IGN);
    d.LoadFixtures();
    if (d.Options.Https) {
        auto server = std::make_unique<httplib::SSLServer>(d.Options.CertFile.c_str(), d.Options.KeyFile.c_str());
        if (!server->is_valid())
            throw std::runtime_error("Cannot load the certificate " + d.Options.CertFile + " or the key " +
                                     d.Options.KeyFile);
        d.Server = std::move(server);
    } else {
        d.Server = std::make_unique<httplib::Server>();
    }
    d.Server->set_keep_alive_max_count(1000);
    // Accepted sockets inherit it: no delayed-ACK stall between the calls of a kept-alive connection.
    d.Server->set_tcp_nodelay(true);
    d.Server->Get(EndpointPath, [&d](const httplib::Request& req, httplib::Response& res) { d.HandleGet(req, res); });
    d.Server->Post(EndpointPath, [&d](const httplib::Request& req, httplib::Response& res) { d.HandlePost(req, res); });
    if (d.Options.Port == 0) {
        // The check below treats a port of zero or less as failure; a fixed port that fails to
        // bind is mapped to -1.
        d.Port = d.Server->bind_to_any_port("127.0.0.1");
    } else {
        d.Port = d.Server->bind_to_port("127.0.0.1", d.Options.Port) ? d.Options.Port : -1;
    }
    if (d.Port <= 0) {
        // Resetting Server leaves the sandbox stopped, so Start can be tried again.
        d.Server.reset();
        throw std::runtime_error("Cannot listen on 127.0.0.1 port " + std::to_string(d.Options.Port));
    }
    {
        std::lock_guard lock(d.Mutex);
        // A sandbox restarted after Stop must not find Stopping still set, or every waiting
        // failure mode would end at once.
        d.Stopping = false;
    }
    d.ListenEnded = false;
    d.Thread = std::thread([&d] {
        d.Server->listen_after_bind();
        d.ListenEnded = true;
    });
    // stop() only reaches a server whose accept loop runs.
    while (!d.Server->is_running() && !d.ListenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void THosSandbox::Stop() {
    auto& d = *FImpl;
    if (!d.Server) return;
    {
        // Stopping is set and StallEnd notified before the server is stopped. Handlers waiting in
        // Silent, Stall, Headers or Drip then return, and their threads can finish before the
        // join. Setting the flag under the lock keeps a waiter from missing the notification
        // between its check and its wait.
        std::lock_guard lock(d.Mutex);
        d.Stopping = true;
    }
    d.StallEnd.notify_all();
    d.Server->stop();
    if (d.Thread.joinable()) d.Thread.join();
    d.Server.reset();
}

int THosSandbox::Port() const { return FImpl->Port; }
std::string THosSandbox::BaseURL() const { return FImpl->BaseURL(); }
std::string THosSandbox::EndpointURL() const { return BaseURL() + EndpointPath; }
std::string THosSandbox::WSDLURL() const { return EndpointURL() + "?WSDL"; }

void THosSandbox::SetFailure(const std::string& operation, TFailure failure) {
    std::lock_guard lock(FImpl->Mutex);
    // Setting None removes the effect without erasing the entry, which lets the "" setting apply
    // again.
    FImpl->Failures[operation] = failure;
}

void THosSandbox::SetFailureSequence(const std::string& operation, std::vector<TFailure> failures) {
    std::lock_guard lock(FImpl->Mutex);
    // Replaces whatever remains of an earlier sequence; an empty vector clears it.
    FImpl->Sequences[operation].assign(failures.begin(), failures.end());
}

// Returns a copy taken under the lock, so the caller can inspect it while calls keep arriving.
std::vector<TRecordedRequest> THosSandbox::Requests() const {
    std::lock_guard lock(FImpl->Mutex);
    return FImpl->Requests;
}

// Counts only POSTs. GETs are recorded with an empty operation but are never counted, even for "".
int THosSandbox::CallCount(const std::string& operation) const {
    std::lock_guard lock(FImpl->Mutex);
    int n = 0;
    for (const auto& r : FImpl->Requests)
        if (r.Method == "POST" && r.Operation == operation) ++n;
    return n;
}

void THosSandbox::ClearRequests() {
    std::lock_guard lock(FImpl->Mutex);
    FImpl->Requests.clear();
}

}  // namespace hos_sandbox
