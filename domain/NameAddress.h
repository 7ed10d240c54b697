#pragma once
// A name with three address lines and a phone; the driver object fills one with the address to which
// a driver reports.
#include <string>

class TNameAddress {
public:
    const std::string& GetName() const { return FName; }
    void SetName(const std::string& value) { FName = value; }
    const std::string& GetAddress1() const { return FAddress1; }
    void SetAddress1(const std::string& value) { FAddress1 = value; }
    const std::string& GetAddress2() const { return FAddress2; }
    void SetAddress2(const std::string& value) { FAddress2 = value; }
    const std::string& GetAddress3() const { return FAddress3; }
    void SetAddress3(const std::string& value) { FAddress3 = value; }
    const std::string& GetPhone() const { return FPhone; }
    void SetPhone(const std::string& value) { FPhone = value; }

private:
    std::string FName;
    std::string FAddress1;
    std::string FAddress2;
    std::string FAddress3;
    std::string FPhone;
};
