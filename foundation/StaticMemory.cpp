/*
 * Maps the typed settings interface onto one INI file. The Get and Save overloads choose the named
 * virtual operation by the type of their default or value. TQmIniStaticMemory forwards each named
 * operation to the TIniFile it creates for the file name and owns.
 */
#include "foundation/StaticMemory.h"

using namespace rtl;

// The overloads go through the virtual named operations, so a subclass that overrides GetBoolean,
// for example, changes Get as well.
bool TQmStaticMemory::Get(const std::string& area, const std::string& item, bool def) {
    return GetBoolean(area, item, def);
}

int32_t TQmStaticMemory::Get(const std::string& area, const std::string& item, int32_t def) {
    return GetInteger(area, item, def);
}

float TQmStaticMemory::Get(const std::string& area, const std::string& item, float def) {
    return GetFloat(area, item, def);
}

std::string TQmStaticMemory::Get(const std::string& area, const std::string& item, const std::string& def) {
    return GetString(area, item, def);
}

void TQmStaticMemory::Save(const std::string& area, const std::string& item, bool value) {
    SaveBoolean(area, item, value);
}

void TQmStaticMemory::Save(const std::string& area, const std::string& item, int32_t value) {
    SaveInteger(area, item, value);
}

void TQmStaticMemory::Save(const std::string& area, const std::string& item, float value) {
    SaveFloat(area, item, value);
}

void TQmStaticMemory::Save(const std::string& area, const std::string& item, const std::string& value) {
    SaveString(area, item, value);
}

// The TIniFile is created once with the store and freed with it.
TQmIniStaticMemory::TQmIniStaticMemory(const std::string& fileName) : FIniFile(std::make_unique<TIniFile>(fileName)) {}

void TQmIniStaticMemory::EraseArea(const std::string& area) { FIniFile->EraseSection(area); }

// A fresh list filled by ReadSectionValues; ownership passes to the caller.
std::unique_ptr<TStringList> TQmIniStaticMemory::GetAreaValues(const std::string& area) {
    auto list = std::make_unique<TStringList>();
    FIniFile->ReadSectionValues(area, *list);
    return list;
}

bool TQmIniStaticMemory::GetBoolean(const std::string& area, const std::string& item, bool def) {
    return FIniFile->ReadBool(area, item, def);
}

// Int drops the default's fraction, so a default of 45000.75 reaches ReadDate as 45000.0.
TDateTime TQmIniStaticMemory::GetDate(const std::string& area, const std::string& item, TDateTime def) {
    return FIniFile->ReadDate(area, item, Int(def));
}

// The double that is read is narrowed to float; a stored 0.100000001490116 comes back as 0.1f.
float TQmIniStaticMemory::GetFloat(const std::string& area, const std::string& item, float def) {
    return static_cast<float>(FIniFile->ReadFloat(area, item, static_cast<double>(def)));
}

TDateTime TQmIniStaticMemory::GetDateTime(const std::string& area, const std::string& item, TDateTime def) {
    return FIniFile->ReadDateTime(area, item, def);
}

int32_t TQmIniStaticMemory::GetInteger(const std::string& area, const std::string& item, int32_t def) {
    return FIniFile->ReadInteger(area, item, def);
}

std::string TQmIniStaticMemory::GetString(const std::string& area, const std::string& item, const std::string& def) {
    return FIniFile->ReadString(area, item, def);
}

void TQmIniStaticMemory::SaveBoolean(const std::string& area, const std::string& item, bool value) {
    FIniFile->WriteBool(area, item, value);
}

// Int(value) keeps only the whole day, so a value of 45000.75 is written as the date of 45000.
void TQmIniStaticMemory::SaveDate(const std::string& area, const std::string& item, TDateTime value) {
    FIniFile->WriteDate(area, item, Int(value));
}

void TQmIniStaticMemory::SaveDateTime(const std::string& area, const std::string& item, TDateTime value) {
    FIniFile->WriteDateTime(area, item, value);
}

void TQmIniStaticMemory::SaveFloat(const std::string& area, const std::string& item, float value) {
    FIniFile->WriteFloat(area, item, static_cast<double>(value));
}

void TQmIniStaticMemory::SaveInteger(const std::string& area, const std::string& item, int32_t value) {
    FIniFile->WriteInteger(area, item, value);
}

void TQmIniStaticMemory::SaveString(const std::string& area, const std::string& item, const std::string& value) {
    FIniFile->WriteString(area, item, value);
}
