#pragma once
// The program's start-up and shut-down, run explicitly from main() (and by tests) in the order
// below, each step relying on those before it; no static constructor does any I/O.
//
// Start-up, in order:
//   0. database access     - the ODBC provider joins the built-in SQLite one
//   1. logging facade      - its settings store on "VT5.ini" (failures swallowed)
//   2. service proxy       - SOAP interface registration (hos/, passed in as a hook)
//   3. database session    - VtDirectories, then VtDbSession (failures swallowed, both left unset)
//   4. timestamps          - epoch 1980-01-01 00:00:00
//   5. domain units        - their own start-up (passed in as a hook)
// Shut-down runs the finalisations in the reverse order.
#include <functional>

struct TStartupHooks {
    std::function<void()> RegisterServiceInterfaces;  // step 2
    std::function<void()> InitializeDomain;           // step 5
    std::function<void()> FinalizeDomain;             // first step of shut-down
};

void StartupFoundation(const TStartupHooks& hooks = {});
// Safe to call when start-up did not run or already shut down.
void ShutdownFoundation();
