// Runs one statement through the ODBC provider in a process of its own, so that a test can read the
// driver manager's trace of it: odbc_statement_probe <connection string> <time limit> <statement>.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/ado/ADODB.h"
#include "platform/ado/OdbcProvider.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <connection string> <seconds> <statement>\n", argv[0]);
        return 2;
    }
    try {
        ado::RegisterOdbcProvider();
        ado::TADOConnection connection(argv[1]);
        ado::TADOQuery query;
        query.SetConnection(&connection);
        query.SetCommandTimeout(std::atoi(argv[2]));
        query.SetSQL(argv[3]);
        query.Open();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
