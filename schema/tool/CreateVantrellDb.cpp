// qd_create_db <file> [--demo]: creates an embedded Vantrell database file.
#include <cstring>
#include <iostream>

#include "platform/rtl/SysUtils.h"
#include "schema/VantrellSchema.h"

int main(int argc, char** argv) {
    const char* path = nullptr;
    bool demo = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--demo") == 0)
            demo = true;
        else if (!path && argv[i][0] != '-')
            path = argv[i];
        else {
            // A second path, an unknown option or any other dash argument clears path, so the
            // usage text is shown; for example "a b" or "a -x" exits with 2.
            path = nullptr;
            break;
        }
    }
    if (!path) {
        std::cerr << "usage: qd_create_db <database file> [--demo]\n";
        return 2;
    }
    try {
        CreateVantrellDatabase(path, demo);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        // Exit status 1 means creation failed; the exception text has already gone to stderr.
        return 1;
    }
    // Success prints the connection string of the new file for use elsewhere.
    std::cout << VantrellConnectionString(path) << "\n";
    return 0;
}
