#pragma once
// Binds the parameters of an ODBC statement and keeps their storage until the statement is done.
// Not for use outside platform/ado.
#include <sql.h>
#include <sqlext.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/ado/Provider.h"

namespace ado::odbc {

// A procedure parameter's name without its '@', in lower case.
std::string BareParameterName(std::string name);

class TOdbcParameterBinder {
public:
    explicit TOdbcParameterBinder(SQLHSTMT st) : FSt(st) {}

    bool Empty() const { return FBuffers.empty(); }

    // Binds an input value by its own type; raises EADOError "Cannot bind parameter <index>: ..."
    // when the driver refuses.
    void BindInput(SQLUSMALLINT index, const TValue& value);

    // Binds a procedure parameter by its declared type and direction; false when the driver
    // refuses (the diagnostics are on the statement). A date-time parameter whose value is not one
    // raises EADOError "Parameter @<name> of <procedure> is not a date-time: <value>".
    bool BindProcedureParameter(SQLUSMALLINT index, TProcParameter& p, const std::string& procedure);

    // Puts the output values into their parameters; call after every result has been read.
    void StoreOutputs();

private:
    // A bound parameter's storage; it stays in place until the statement is done.
    struct TBuffer {
        std::int64_t Integer = 0;
        double Float = 0;
        SQL_TIMESTAMP_STRUCT Timestamp{};
        std::string Text;
        std::vector<char> Out;  // output text or bytes
        SQLLEN Indicator = 0;
        SQLSMALLINT CType = SQL_C_CHAR;
    };

    SQLRETURN BindText(SQLUSMALLINT index, SQLSMALLINT io, const TProcParameter& p, bool isNull, bool in,
                       const std::string& value, TBuffer& b);

    SQLHSTMT FSt;
    std::deque<TBuffer> FBuffers;
    std::vector<std::pair<TProcParameter*, TBuffer*>> FBound;
};

}  // namespace ado::odbc
