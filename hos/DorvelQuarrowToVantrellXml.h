#pragma once
// Turns the duty-status rows of the hours-of-service answer into the Vantrell e-log XML document.
// The rows are loaded into an indexed in-memory table, then written out in driver and time order.
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace pugi {
class xml_document;
}
namespace data {
class TClientDataSet;
class TField;
}  // namespace data

// The service's string array; the same alias as the SOAP interface's, so either header may come first.
using ArrayOfString = std::vector<std::string>;

// The answer text is not well-formed XML, holds no XML at all, or holds too many elements for its size.
class EXmlParseError : public rtl::Exception {
    using Exception::Exception;
};

class TDorvelQuarrowToVantrellXml {
public:
    // Builds the working table and its index; the owner is accepted for the client's sake and not used.
    explicit TDorvelQuarrowToVantrellXml(void* AOwner = nullptr);
    ~TDorvelQuarrowToVantrellXml();
    TDorvelQuarrowToVantrellXml(const TDorvelQuarrowToVantrellXml&) = delete;
    TDorvelQuarrowToVantrellXml& operator=(const TDorvelQuarrowToVantrellXml&) = delete;

    // The e-log document for the rows of the answer, or "No Data" when it holds no row.
    std::string Convert(const ArrayOfString& Rows);

private:
    void LoadRows();
    void WriteELogXml(std::string& Result);

    std::unique_ptr<data::TClientDataSet> FDataSet;
    std::string FDorvelText;  // the joined answer; the parsed document points into it
    std::unique_ptr<pugi::xml_document> DorvelXmlDoc;
};

// "OFF" -> "1", "SB" -> "2", "D" -> "3", anything else -> "4"; ASCII letters compare without case.
std::string MapDutyStatusCode(const std::string& Code);
