#pragma once
// One hit of a driver search (TVtoDriver::FindMatches): the driver's id, names and id number, and the
// column whose leading text matched.
#include <string>

class TDriverObject {
public:
    const std::string& GetIdNumber() const { return FIdNumber; }
    void SetIdNumber(const std::string& value) { FIdNumber = value; }
    // Column LName.
    const std::string& GetLastName() const { return FLastName; }
    void SetLastName(const std::string& value) { FLastName = value; }
    // Column FullName.
    const std::string& GetFullname() const { return FFullname; }
    void SetFullname(const std::string& value) { FFullname = value; }
    int GetDriverId() const { return FDriverId; }
    void SetDriverId(int value) { FDriverId = value; }
    // Column FName.
    const std::string& GetFirstName() const { return FFirstName; }
    void SetFirstName(const std::string& value) { FFirstName = value; }
    // "IdNumber", "LName" or "FName".
    const std::string& GetFoundBy() const { return FFoundBy; }
    void SetFoundBy(const std::string& value) { FFoundBy = value; }

private:
    std::string FIdNumber;
    std::string FLastName;
    std::string FFullname;
    int FDriverId = 0;
    std::string FFirstName;
    std::string FFoundBy;
};
