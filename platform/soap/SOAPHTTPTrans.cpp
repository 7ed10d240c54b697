#include "platform/soap/SOAPHTTPTrans.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/soap/SOAPErrors.h"

namespace soap {
namespace {

std::atomic<int> GDefaultConnectTimeout{30000};
std::atomic<int> GDefaultReceiveTimeout{120000};

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw ESOAPHTTPException("The HTTP library could not be initialised", 0, "");
    });
}

struct TTransfer {
    THTTPResponse Response;
    int ReceiveTimeout = 0;
    int RequestTimeout = 0;
    std::size_t MaxBody = 0;
    curl_off_t LastDown = -1, LastUp = -1;
    std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point LastActivity = Start;
    bool IdleTimedOut = false;
    bool RequestTimedOut = false;
    bool TooLarge = false;
    bool Answered = false;  // a status line came
};

// The body arrives decoded: the limit counts what the answer inflates to.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    if (size * count > t->MaxBody - std::min(t->MaxBody, t->Response.Body.size())) {
        t->TooLarge = true;
        return 0;
    }
    t->Response.Body.append(data, size * count);
    return size * count;
}

std::string TrimLine(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    std::string line = TrimLine(std::string(data, size * count));
    if (line.rfind("HTTP/", 0) == 0) {  // a new status line: 1xx, redirect, or the final answer
        t->Answered = true;
        auto sp1 = line.find(' ');
        auto sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
        t->Response.Reason = sp2 == std::string::npos ? std::string() : line.substr(sp2 + 1);
        t->Response.ContentType.clear();
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        if (curl_strequal(name.c_str(), "Content-Type")) {
            auto value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            t->Response.ContentType = value;
        }
    }
    return size * count;
}

// Gives up a transfer that has moved no byte either way for ReceiveTimeout milliseconds, or that has taken
// RequestTimeout milliseconds in all.
int Progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<TTransfer*>(user);
    auto now = std::chrono::steady_clock::now();
    if (dlnow != t->LastDown || ulnow != t->LastUp) {
        t->LastDown = dlnow;
        t->LastUp = ulnow;
        t->LastActivity = now;
    } else if (t->ReceiveTimeout > 0 && now - t->LastActivity >= std::chrono::milliseconds(t->ReceiveTimeout)) {
        t->IdleTimedOut = true;
        return 1;
    }
    if (t->RequestTimeout > 0 && now - t->Start >= std::chrono::milliseconds(t->RequestTimeout)) {
        t->RequestTimedOut = true;
        return 1;
    }
    return 0;
}

std::string Duration(int ms) {
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
    return std::to_string(ms) + " milliseconds";
}

std::string Size(std::size_t bytes) {
    if (bytes % (std::size_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Whether a failed transfer counts as no answer of the service: it ended by a time limit, however much had come
// by then (headers and a stall, or a byte now and then), or it got nothing at all (no connection, or a closed
// connection before the status line). An answer the service cut off or one too large came whole enough to tell.
bool NoAnswer(CURLcode rc, const TTransfer& t) {
    if (t.IdleTimedOut || t.RequestTimedOut || rc == CURLE_OPERATION_TIMEDOUT) return true;
    if (t.Answered) return false;
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SSL_CONNECT_ERROR: return true;
    default: return false;
    }
}

bool IsHttps(const std::string& url) { return url.size() >= 8 && curl_strnequal(url.c_str(), "https://", 8); }

struct THeaderList {
    curl_slist* List = nullptr;
    ~THeaderList() { curl_slist_free_all(List); }
    void Add(const std::string& h) {
        auto* l = curl_slist_append(List, h.c_str());
        if (!l) throw ESOAPHTTPException("Out of memory building the request", 0, "");
        List = l;
    }
};

}  // namespace

std::string MaskURLPasswords(std::string text) {
    for (auto scheme = text.find("://"); scheme != std::string::npos; scheme = text.find("://", scheme + 3)) {
        // The user information ends at the last "@" of the authority.
        const auto start = scheme + 3;
        const auto authorityEnd = std::min(text.find_first_of("/?# \t\r\n\"'<>()", start), text.size());
        const auto at = text.rfind('@', authorityEnd - 1);
        if (at == std::string::npos || at < start || authorityEnd == start) continue;
        const auto colon = text.find(':', start);
        if (colon == std::string::npos || colon > at) continue;
        text.replace(colon + 1, at - colon - 1, "***");
    }
    return text;
}

THTTPReqResp::THTTPReqResp()
    : FConnectTimeout(GDefaultConnectTimeout.load()), FReceiveTimeout(GDefaultReceiveTimeout.load()) {}

THTTPReqResp::~THTTPReqResp() {
    if (FHandle) curl_easy_cleanup(static_cast<CURL*>(FHandle));
}

void THTTPReqResp::SetDefaultTimeouts(int connectMs, int receiveMs) {
    GDefaultConnectTimeout = connectMs;
    GDefaultReceiveTimeout = receiveMs;
}
int THTTPReqResp::DefaultConnectTimeout() { return GDefaultConnectTimeout; }
int THTTPReqResp::DefaultReceiveTimeout() { return GDefaultReceiveTimeout; }

THTTPResponse THTTPReqResp::Get(const std::string& url) { return Perform(url, false, "", ""); }

THTTPResponse THTTPReqResp::Post(const std::string& url, const std::string& soapAction, const std::string& body) {
    return Perform(url, true, soapAction, body);
}

THTTPResponse THTTPReqResp::Perform(const std::string& url, bool post, const std::string& soapAction,
                                    const std::string& body) {
    GlobalInit();
    if (!FHandle) {
        FHandle = curl_easy_init();
        if (!FHandle) throw ESOAPHTTPException("The HTTP library could not make a connection handle", 0, url);
        // In-memory cookie store: a service that keeps its sign-in in a session cookie sees it on every call.
        curl_easy_setopt(static_cast<CURL*>(FHandle), CURLOPT_COOKIEFILE, "");
    }
    CURL* h = static_cast<CURL*>(FHandle);
    TTransfer transfer;
    transfer.ReceiveTimeout = FReceiveTimeout;
    transfer.RequestTimeout = FRequestTimeout;
    transfer.MaxBody = FMaxAnswerBytes;
    char error[CURL_ERROR_SIZE] = {0};
    THeaderList headers;

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!FCABundle.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, FCABundle.c_str());
    } else {
        char* builtIn = nullptr;  // the library's own default bundle, as set on a fresh handle
        curl_easy_getinfo(h, CURLINFO_CAINFO, &builtIn);
        curl_easy_setopt(h, CURLOPT_CAINFO, builtIn);
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FConnectTimeout));
    // A backstop behind Progress, which names the limit in its message and sees the clock at least once a second.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, FRequestTimeout > 0 ? static_cast<long>(FRequestTimeout) + 2000L : 0L);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    // A proxy's answer to CONNECT is no answer of the service.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    if (post) {
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        headers.Add("Content-Type: text/xml; charset=utf-8");
        headers.Add("SOAPAction: \"" + soapAction + "\"");
        headers.Add("Expect:");  // send the body at once instead of waiting for "100 Continue"
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
        // Once on TLS, a redirect must not lead to clear text.
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, IsHttps(url) ? "https" : "http,https");
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.List);

    CURLcode rc = curl_easy_perform(h);
    // The handle outlives this call: drop every pointer into this frame.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);

    if (rc != CURLE_OK) {
        std::string text;
        if (transfer.IdleTimedOut) {
            text = "No data received from the service for " + Duration(FReceiveTimeout);
        } else if (transfer.RequestTimedOut ||
                   (rc == CURLE_OPERATION_TIMEDOUT && FRequestTimeout > 0 &&
                    std::chrono::steady_clock::now() - transfer.Start >= std::chrono::milliseconds(FRequestTimeout))) {
            text = "The service did not complete its answer within " + Duration(FRequestTimeout);
        } else if (transfer.TooLarge) {
            text = "The answer of the service is larger than " + Size(FMaxAnswerBytes);
        } else if (rc == CURLE_UNSUPPORTED_PROTOCOL && !post && IsHttps(url)) {
            char* target = nullptr;
            curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &target);  // the refused address
            text = std::string("The service redirected the request from HTTPS to ") +
                   (target ? target : "another protocol") + "; redirects are followed from HTTPS only to HTTPS";
        } else {
            text = error[0] ? error : curl_easy_strerror(rc);
        }
        if (NoAnswer(rc, transfer)) throw ESOAPNoAnswer(text + " (" + url + ")", url);
        throw ESOAPHTTPException(text + " (" + url + ")", 0, url);
    }
    char* effective = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
    transfer.Response.URL = effective ? effective : url;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    transfer.Response.StatusCode = static_cast<int>(status);
    return std::move(transfer.Response);
}

}  // namespace soap
