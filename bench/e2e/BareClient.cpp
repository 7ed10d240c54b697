// The yardstick of the end-to-end benchmark: the calls the console download makes (the WSDL, Login, one
// DutyStatusCompanyDriver per driver, Logout) over one kept-alive connection with nothing else around
// them. With "full" it also parses each answer and writes its rows, joined, into one file per driver;
// with "trips" it only makes the round trips.
//
//   BareClient full|trips <wsdl url> <ca file> <drivers file: one IdNumber a line> <output folder>
//
// Prints the seconds the calls took.
#include <curl/curl.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// This namespace is fixed in the code and must match the one the service declares.
const std::string NS = "http://hos.quarrow.example/Webservices/HOSServices";

size_t Collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

std::string Envelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
           body + "</soap:Body></soap:Envelope>";
}

// One handle serves every call, so the connection and the Login cookie carry from call to call.
// Answer is reused, so each reference returned is valid only until the next Get or Call.
struct TClient {
    CURL* Handle = curl_easy_init();
    std::string Answer;

    explicit TClient(const std::string& caFile) {
        curl_easy_setopt(Handle, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(Handle, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(Handle, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(Handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(Handle, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(Handle, CURLOPT_WRITEDATA, &Answer);
    }
    ~TClient() { curl_easy_cleanup(Handle); }

    // HTTPGET sets the handle back to GET in case a POST came before.
    const std::string& Get(const std::string& url) {
        Answer.clear();
        curl_easy_setopt(Handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(Handle, CURLOPT_HTTPGET, 1L);
        Perform();
        return Answer;
    }

    // The envelope is a local that lives until Perform returns, which libcurl needs since it does
    // not copy POSTFIELDS. The headers are detached before they are freed.
    const std::string& Call(const std::string& url, const std::string& operation, const std::string& body) {
        Answer.clear();
        const std::string envelope = Envelope(body);
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
        headers = curl_slist_append(headers, ("SOAPAction: \"" + NS + "/" + operation + "\"").c_str());
        curl_easy_setopt(Handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(Handle, CURLOPT_POST, 1L);
        curl_easy_setopt(Handle, CURLOPT_POSTFIELDS, envelope.data());
        curl_easy_setopt(Handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(envelope.size()));
        curl_easy_setopt(Handle, CURLOPT_HTTPHEADER, headers);
        Perform();
        curl_easy_setopt(Handle, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        return Answer;
    }

    // Any transport error or any status other than 200 throws. When nothing was received, the
    // status stays 0 and the message reads "HTTP 0".
    void Perform() {
        const CURLcode rc = curl_easy_perform(Handle);
        long status = 0;
        curl_easy_getinfo(Handle, CURLINFO_RESPONSE_CODE, &status);
        if (rc != CURLE_OK || status != 200)
            throw std::runtime_error(std::string("call failed: ") + curl_easy_strerror(rc) + ", HTTP " +
                                     std::to_string(status));
    }
};

// The endpoint the WSDL names (soap:address location).
std::string Endpoint(const std::string& wsdl) {
    const std::string key = "location=\"";
    const auto at = wsdl.find(key);
    if (at == std::string::npos) throw std::runtime_error("no endpoint in the WSDL");
    return wsdl.substr(at + key.size(), wsdl.find('"', at + key.size()) - at - key.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: BareClient full|trips <wsdl url> <ca file> <drivers file> <output folder>\n";
        return 2;
    }
    // Any mode word other than "full" means trips only.
    const bool full = std::string(argv[1]) == "full";
    std::vector<std::string> drivers;
    {
        std::ifstream in(argv[4]);
        // Blank lines are skipped, and every other line is sent as an id unchanged.
        for (std::string id; std::getline(in, id);)
            if (!id.empty()) drivers.push_back(id);
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    try {
        // The clock starts before the handle is made, so the total covers the WSDL fetch, Login
        // and Logout as well.
        const auto start = std::chrono::steady_clock::now();
        TClient client(argv[3]);
        const std::string endpoint = Endpoint(client.Get(argv[2]));
        client.Call(endpoint, "Login",
                    "<Login xmlns=\"" + NS + "\"><Username>demo@2002</Username><Password>demo</Password></Login>");
        for (const std::string& id : drivers) {
            const std::string& answer = client.Call(
                endpoint, "DutyStatusCompanyDriver",
                "<DutyStatusCompanyDriver xmlns=\"" + NS + "\"><Version>1.0</Version><CompanyDriverID>" + id +
                    "</CompanyDriverID><StartDate>2024-03-01</StartDate><EndDate>2024-03-31</EndDate>"
                    "</DutyStatusCompanyDriver>");
            if (!full) continue;
            pugi::xml_document doc;
            if (!doc.load_buffer(answer.data(), answer.size())) throw std::runtime_error("bad answer for " + id);
            // Envelope / Body / DutyStatusCompanyDriverResponse / DutyStatusCompanyDriverResult / string...
            std::string rows;
            // This assumes each level is the first child. The text of every string element is
            // joined with no separator.
            for (const pugi::xml_node s : doc.first_child().first_child().first_child().first_child().children())
                rows += s.text().get();
            // Each driver gets output/id.xml, written in binary so the text is kept byte for byte.
            std::ofstream(std::string(argv[5]) + "/" + id + ".xml", std::ios::binary) << rows;
        }
        client.Call(endpoint, "Logout", "<Logout xmlns=\"" + NS + "\"></Logout>");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.3f\n", seconds);
    } catch (const std::exception& e) {
        std::cerr << "BareClient: " << e.what() << "\n";
        return 1;
    }
    curl_global_cleanup();
    return 0;
}
