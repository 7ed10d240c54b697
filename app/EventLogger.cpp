#include "app/EventLogger.h"

#include <syslog.h>

#include <atomic>

namespace {

std::atomic<TEventLogger::TWriter> Writer{nullptr};

int Priority(TEventLogger::TEventType eventType) {
    switch (eventType) {
    case TEventLogger::etError: return LOG_ERR;
    case TEventLogger::etWarning: return LOG_WARNING;
    default: return LOG_INFO;
    }
}

}  // namespace

void TEventLogger::SetWriter(TWriter writer) { Writer = writer; }

void TEventLogger::LogMessage(const std::string& message, TEventType eventType) const {
    if (TWriter writer = Writer.load()) {
        writer(FSource, eventType, message);
        return;
    }
    // openlog keeps the pointer it is given, so the source must outlive the call: closelog ends its use.
    openlog(FSource.c_str(), LOG_PID, LOG_USER);
    syslog(Priority(eventType), "%s", message.c_str());
    closelog();
}
