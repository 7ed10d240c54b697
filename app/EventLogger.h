#pragma once
// A writer of entries into the system's event log under one source name. The system log (syslog) stands
// in for the event log; tests may catch the entries instead.
#include <string>

class TEventLogger {
public:
    enum TEventType { etError = 1, etWarning = 2, etInformation = 4 };

    explicit TEventLogger(std::string source) : FSource(std::move(source)) {}

    const std::string& Source() const { return FSource; }
    void LogMessage(const std::string& message, TEventType eventType = etError) const;

    // Where entries go instead of the system log; nullptr: the system log again.
    using TWriter = void (*)(const std::string& source, TEventType eventType, const std::string& message);
    static void SetWriter(TWriter writer);

private:
    std::string FSource;
};
