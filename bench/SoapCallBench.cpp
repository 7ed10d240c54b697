// One DutyStatusCompanyDriver call of 50 events against the stand-in service over HTTPS on one kept-alive
// connection, three ways: a bare libcurl handle with only the options the call needs, the program's HTTP
// transport alone, and the whole SOAP client (request built, sent, answer parsed into its strings). The
// differences are what the client spends beyond the round trip.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "hos/HOSServices.h"
#include "platform/soap/SOAPHTTPTrans.h"
#include "tests/hos_sandbox/HosSandbox.h"
#include "tests/hos_sandbox/TestCertificates.h"

namespace {

// The namespace comes from the sandbox itself, so the SOAPAction headers and the body's xmlns
// built below match what the service expects.
const std::string NS = hos_sandbox::DefaultNamespace;

// The stand-in service over HTTPS with one driver "B1" of 50 events; made once.
struct TService {
    // The process id in the folder name keeps two runs on one machine from sharing or removing
    // each other's fixtures.
    std::filesystem::path Dir = std::filesystem::temp_directory_path() / ("qd_soapbench_" + std::to_string(getpid()));
    hos_sandbox::TTestPki Pki;
    std::unique_ptr<hos_sandbox::THosSandbox> Sandbox;

    // The steps run in order: the fixtures are copied and the driver file is written before Start,
    // and the test PKI is made before the options take its certificate and key paths. The two
    // environment variables are set last, pointing code in this process that reads them at this
    // sandbox's WSDL and CA file.
    TService() {
        std::filesystem::create_directories(Dir / "fixtures" / "drivers");
        for (const char* name : {"accounts.txt", "HOSServices.wsdl"})
            std::filesystem::copy_file(std::string(QD_FIXTURES_DIR) + "/sandbox/" + name, Dir / "fixtures" / name);
        std::ofstream rows(Dir / "fixtures" / "drivers" / "B1.txt");
        rows << "<NewDataSet>\n";
        // There are 50 rows, all inside the March range the call asks for. For example, e = 20
        // gives the day 10 + 20 % 18 = 12 and the time "0" + 0 = 00:15:00, and e = 7 gives
        // 2024-03-17 at 07:15:00. The "&amp;" makes every parser in the comparison unescape text.
        for (int e = 0; e < 50; ++e)
            rows << "<Table><DriverId>B1</DriverId><EventDate>2024-03-" << (10 + e % 18) << "</EventDate><EventTime>0"
                 << e % 10 << ":15:00</EventTime><EventStatusCode>ON</EventStatusCode><LocationName>" << e
                 << " mi NE of Springfield, IL</LocationName><EventLatitude>39.7817</EventLatitude><EventLongitude>"
                    "-89.6501</EventLongitude><TotalVehicleMiles>245310</TotalVehicleMiles><ShippingUnformation>BOL "
                    "88120</ShippingUnformation><EventUpdateText>Edited &amp; approved by the carrier office"
                    "</EventUpdateText></Table>\n";
        rows << "</NewDataSet>\n";
        rows.close();
        Pki = hos_sandbox::MakeTestPki((Dir / "pki").string(), "bench");
        hos_sandbox::TSandboxOptions options;
        options.FixtureDir = (Dir / "fixtures").string();
        options.Https = true;
        options.CertFile = Pki.CertFile;
        options.KeyFile = Pki.KeyFile;
        Sandbox = std::make_unique<hos_sandbox::THosSandbox>(options);
        Sandbox->Start();
        setenv("QUARROW_WSDL_URL", Sandbox->WSDLURL().c_str(), 1);
        setenv("QUARROW_CA_BUNDLE", Pki.CAFile.c_str(), 1);
    }
    ~TService() {
        // The sandbox is stopped before its folder is removed, so the running service never loses
        // its fixture or key files.
        Sandbox.reset();
        std::filesystem::remove_all(Dir);
    }
};

TService& Service() {
    // A function-local static starts the service on the first benchmark that asks for it. All
    // three benchmarks then share it, and it is torn down at program exit.
    static TService service;
    return service;
}

std::string Envelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
           body + "</soap:Body></soap:Envelope>";
}

const std::string LoginBody =
    Envelope("<Login xmlns=\"" + NS + "\"><Username>demo@2002</Username><Password>demo</Password></Login>");
const std::string CallBody = Envelope("<DutyStatusCompanyDriver xmlns=\"" + NS +
                                      "\"><Version>1.0</Version><CompanyDriverID>B1"
                                      "</CompanyDriverID><StartDate>2024-03-01</StartDate><EndDate>2024-03-31</EndDate>"
                                      "</DutyStatusCompanyDriver>");

// This is the libcurl write callback. It appends each chunk to the string given as
// CURLOPT_WRITEDATA. Returning size * n tells libcurl every byte was taken, and any other count
// would abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// The answer is cleared so only this call's reply remains. libcurl does not copy
// CURLOPT_POSTFIELDS, so the body must live until perform returns. The header list is detached
// from the handle before it is freed.
void BareCall(CURL* h, const std::string& action, const std::string& body, std::string& answer) {
    answer.clear();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, ("SOAPAction: \"" + NS + "/" + action + "\"").c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
}

// The options are set once. An empty COOKIEFILE turns on the cookie engine, so the session from
// Login goes with each later call. An empty ACCEPT_ENCODING offers every encoding libcurl
// supports.
void BM_BareCurlCall(benchmark::State& state) {
    TService& service = Service();
    CURL* h = curl_easy_init();
    std::string answer;
    curl_easy_setopt(h, CURLOPT_URL, service.Sandbox->EndpointURL().c_str());
    curl_easy_setopt(h, CURLOPT_CAINFO, service.Pki.CAFile.c_str());
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    // Login is done outside the timed loop, so only DutyStatusCompanyDriver is measured, and
    // always over the connection Login opened.
    BareCall(h, "Login", LoginBody, answer);
    for (auto _ : state) BareCall(h, "DutyStatusCompanyDriver", CallBody, answer);
    // The counter shows the size of the last answer.
    state.counters["answer_KB"] = static_cast<double>(answer.size()) / 1024;
    curl_easy_cleanup(h);
}

void BM_TransportCall(benchmark::State& state) {
    TService& service = Service();
    soap::THTTPReqResp transport;
    transport.SetCABundle(service.Pki.CAFile);
    const std::string url = service.Sandbox->EndpointURL();
    transport.Post(url, NS + "/Login", LoginBody);
    size_t size = 0;
    // Only the body size is kept, so the transport's parsing of the answer is not part of this
    // measure.
    for (auto _ : state) size = transport.Post(url, NS + "/DutyStatusCompanyDriver", CallBody).Body.size();
    state.counters["answer_KB"] = static_cast<double>(size) / 1024;
}

void BM_ProxyCall(benchmark::State& state) {
    // Service() is called only for its side effects: the sandbox is running and the environment is
    // set before the proxy is built.
    Service();
    InitializeHOSServices();
    auto hos = CreateHOSServicesProxy(true, "", nullptr);
    hos->Login("demo@2002", "demo");
    size_t rows = 0;
    for (auto _ : state) rows = hos->DutyStatusCompanyDriver("1.0", "B1", "2024-03-01", "2024-03-31").size();
    state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

// UseRealTime counts waiting on the network as part of the cost, matching the wall-clock ratios
// that main asks for.
BENCHMARK(BM_BareCurlCall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransportCall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ProxyCall)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    // libcurl is initialized before any handle exists. The goals are the transport within 1.2
    // times the bare call and the whole client within 1.5 times it.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return RunWithRatios(
        argc, argv, {{{"BM_TransportCall", "BM_BareCurlCall"}, 1.2}, {{"BM_ProxyCall", "BM_BareCurlCall"}, 1.5}}, true);
}
