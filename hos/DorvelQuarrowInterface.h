#pragma once
// The client of the hours-of-service service: signs in once with the user's service account, fetches one
// driver's duty-status events and has them converted into the e-log document. A request never raises: its
// answer is the document, "No Data", "Login Failed" or the message of the failure that stopped it.
#include <string>

#include "hos/HOSServices.h"

class TDorvelQuarrow {
public:
    // What the last answer of GetDriverData was, so callers need not read its text.
    enum class TAnswerKind {
        None,          // no request yet
        Document,      // the e-log document
        NoData,        // "No Data": the service holds no event of the driver in the range
        NoSuchDriver,  // "No such company driver": the service does not know the driver
        LoginFailed,   // "Login Failed"
        Failure,       // the message of the failure that stopped the request
        NoAnswer,      // a call got no answer (refused, closed before any answer, or ended by a time limit):
                       // "Login Failed" when it was the sign-in, else the failure's message
    };

    // Makes the proxy for the service's WSDL location; nothing goes over the network yet. The owner is accepted
    // for the callers' sake and not used.
    explicit TDorvelQuarrow(void* AOwner = nullptr);
    // A safety net: signs out when Release was not called, and only logs a failure.
    ~TDorvelQuarrow();
    TDorvelQuarrow(const TDorvelQuarrow&) = delete;
    TDorvelQuarrow& operator=(const TDorvelQuarrow&) = delete;

    // One request for the driver, codes and account held in the properties.
    std::string GetDriverData();
    TAnswerKind GetLastAnswerKind() const { return FLastAnswerKind; }
    // The message of the failure behind the last answer: the answer itself for a failed request, the sign-in's
    // own failure behind "Login Failed"; empty when the last request failed in no call.
    const std::string& GetLastError() const { return FLastError; }

    // Signs out (Logout), once per client whether or not a sign-in was made; a failure reaches the caller.
    // Call it where the client is released; a later call does nothing.
    void Release();
    // Lets the client go without signing out, for a service that has stopped answering: Release and the
    // destructor then call nothing.
    void Abandon() { FReleased = true; }

    const std::string& GetDriverId() const { return FDriverId; }
    void SetDriverId(const std::string& Value) { FDriverId = Value; }
    const std::string& GetUsername() const { return FUsername; }
    void SetUsername(const std::string& Value) { FUsername = Value; }
    const std::string& GetPassword() const { return FPassword; }
    void SetPassword(const std::string& Value) { FPassword = Value; }
    const std::string& GetStartDate() const { return FStartDate; }
    void SetStartDate(const std::string& Value) { FStartDate = Value; }
    const std::string& GetEndDate() const { return FEndDate; }
    void SetEndDate(const std::string& Value) { FEndDate = Value; }

private:
    bool EnsureLoggedIn();

    std::string FDriverId;
    std::string FPassword;
    std::shared_ptr<HOSServicesSoap> HOS;
    std::string FStartDate;
    std::string FEndDate;
    bool FLoggedIn = false;
    std::string FUsername;
    bool FReleased = false;
    TAnswerKind FLastAnswerKind = TAnswerKind::None;
    std::string FLastError;
    bool FLoginUnanswered = false;  // the last sign-in got no answer
};
