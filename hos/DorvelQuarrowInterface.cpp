#include "hos/DorvelQuarrowInterface.h"

#include <exception>
#include <memory>

#include "foundation/Log4Zerin.h"
#include "hos/DorvelQuarrowToVantrellXml.h"
#include "platform/soap/SOAPHTTPTrans.h"

TDorvelQuarrow::TDorvelQuarrow(void*) : HOS(CreateHOSServicesProxy(true, HOSServicesWSDLLocation(), nullptr)) {}

TDorvelQuarrow::~TDorvelQuarrow() {
    if (FReleased) return;
    try {
        Release();
    } catch (const std::exception& e) {
        try {
            TLog4Zerin::Error("TDorvelQuarrow", std::string("Logout failed: ") + e.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

void TDorvelQuarrow::Release() {
    if (FReleased) return;
    FReleased = true;  // the sign-out is attempted once, even when it fails
    HOS->Logout();
}

// A failed sign-in is tried again by the next request. The answer stays "Login Failed"; why the call
// failed (a refused endpoint, an unreachable service) goes to the log for the operator.
bool TDorvelQuarrow::EnsureLoggedIn() {
    if (FLoggedIn) return true;
    FLoginUnanswered = false;
    try {
        FLoggedIn = HOS->Login(FUsername, FPassword);
    } catch (const std::exception& e) {
        FLoggedIn = false;
        FLoginUnanswered = dynamic_cast<const soap::ESOAPNoAnswer*>(&e) != nullptr;
        FLastError = e.what();
        try {
            TLog4Zerin::Error("EnsureLoggedIn", std::string("Login failed: ") + e.what());
        } catch (...) {
        }
    } catch (...) {
        FLoggedIn = false;
    }
    return FLoggedIn;
}

std::string TDorvelQuarrow::GetDriverData() {
    FLastError.clear();
    if (!EnsureLoggedIn()) {
        FLastAnswerKind = FLoginUnanswered ? TAnswerKind::NoAnswer : TAnswerKind::LoginFailed;
        return "Login Failed";
    }
    try {
        ArrayOfString rows = HOS->DutyStatusCompanyDriver("1.0", FDriverId, FStartDate, FEndDate);
        for (const auto& row : rows) TLog4Zerin::Debug("GetDriverData", row);
        auto converter = std::make_unique<TDorvelQuarrowToVantrellXml>(nullptr);
        TLog4Zerin::Debug("GetDriverData", "Before Converter");
        std::string result = converter->Convert(rows);
        TLog4Zerin::Debug("GetDriverData", "After Converter");
        FLastAnswerKind = result == "No Data" ? TAnswerKind::NoData : TAnswerKind::Document;
        return result;
    } catch (const soap::ESOAPNoAnswer& e) {
        FLastAnswerKind = TAnswerKind::NoAnswer;
        FLastError = e.what();
        return FLastError;
    } catch (const std::exception& e) {
        // The service's fault for a driver it does not know is no failure of the request.
        const std::string message = e.what();
        if (message == "No such company driver") {
            FLastAnswerKind = TAnswerKind::NoSuchDriver;
            return message;
        }
        FLastAnswerKind = TAnswerKind::Failure;
        FLastError = message;
        return message;
    } catch (...) {
        FLastAnswerKind = TAnswerKind::Failure;
        FLastError = "Unknown error";
        return FLastError;
    }
}
