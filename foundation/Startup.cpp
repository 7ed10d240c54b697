/*
 * Runs the foundation start-up steps in a fixed order and keeps the domain finalizer until
 * shut-down, which runs it first and then frees the session and the logging store.
 */
#include "foundation/Startup.h"

#include "foundation/Log4Zerin.h"
#include "foundation/Timestamps.h"
#include "foundation/uVtDbSession.h"
#include "platform/ado/OdbcProvider.h"

namespace {

std::function<void()>& PendingDomainFinalize() {
    static std::function<void()> finalize;
    return finalize;
}

}  // namespace

void StartupFoundation(const TStartupHooks& hooks) {
    ado::RegisterOdbcProvider();
    InitializeLog4Zerin();
    if (hooks.RegisterServiceInterfaces) hooks.RegisterServiceInterfaces();
    InitializeVtDbSession();
    InitializeTimestamps();
    if (hooks.InitializeDomain) hooks.InitializeDomain();
    PendingDomainFinalize() = hooks.FinalizeDomain;
}

void ShutdownFoundation() {
    // The slot is cleared before the call, so a repeated shut-down runs the finalizer only once.
    if (auto finalize = std::move(PendingDomainFinalize())) {
        PendingDomainFinalize() = nullptr;
        finalize();
    }
    // The timestamp unit has nothing to release; the service registrations live on.
    FinalizeVtDbSession();
    FinalizeLog4Zerin();
}
