#include "app/uCoList.h"

#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

using namespace rtl;

namespace {

const char* const CompanyFileName = "Company.VT5";

// The longest company name kept: the first line is read no further.
constexpr std::size_t MaxNameBytes = 4096;

std::string EntryText(const std::string& name, const std::string& code) { return name + " (" + code + ")"; }

// The company file of a folder, opened for reading; -1 when the folder holds no regular file of that name.
// Another installation's folder may hold anything there: a FIFO or a device must not hang or flood the
// listing, so nothing but a regular file is opened, the open does not wait, and the descriptor itself is
// checked. A regular file that cannot be opened raises, as any unreadable company file does.
int OpenCompanyFile(const std::string& folder) {
    const std::string name = ResolvePath(folder + PathDelim + CompanyFileName);
    struct stat st;
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return -1;  // gone since
        RaiseInOutError(errno, name);
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The first line of the open company file, cut at MaxNameBytes; a cut never splits a UTF-8 character.
std::string ReadCompanyName(int fd, const std::string& folder) {
    // Three bytes past the limit tell whether the limit splits a character.
    char buffer[MaxNameBytes + 3];
    std::size_t length = 0;
    while (length < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + length, sizeof buffer - length);
        if (n > 0) {
            length += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            const int error = errno;
            ::close(fd);
            RaiseInOutError(error, ResolvePath(folder + PathDelim + CompanyFileName));
        }
        break;
    }
    ::close(fd);
    std::string_view text(buffer, length);
    if (const auto lineEnd = text.find_first_of("\r\n"); lineEnd != std::string_view::npos)
        text = text.substr(0, lineEnd);
    if (text.size() <= MaxNameBytes) return std::string(text);

    // Cut before a character that would lose its last bytes. Bytes that are not UTF-8 are cut where they stand.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t cut = MaxNameBytes;
    for (std::size_t start = cut - 1; start + 3 >= cut; --start) {
        const unsigned char lead = byte(start);
        if ((lead & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t size = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        bool whole = start + size <= text.size();
        for (std::size_t i = start + 1; whole && i < start + size; ++i) whole = (byte(i) & 0xC0) == 0x80;
        if (size > 1 && start + size > cut && whole) cut = start;
        break;
    }
    return std::string(text.substr(0, cut));
}

}  // namespace

TCoList::TCoList()
    : FMachineIni(std::make_unique<TQmIniStaticMemory>("VT5.ini")), fCoList(std::make_unique<TStringList>()) {}

TCoList::~TCoList() {
    fCoList.reset();
    FMachineIni.reset();
}

void TCoList::SetMachineIni(std::unique_ptr<TQmStaticMemory> value) { FMachineIni = std::move(value); }

std::string TCoList::GetDataDir() const {
    const std::string dir = FMachineIni->GetString("Directories", "Data", "NONE");
    if (dir == "NONE") throw Exception("Vantrell not installed.");
    return IncludeTrailingPathDelimiter(dir);
}

template <typename F>
void TCoList::ForEachCompany(const std::string& dataDirectory, F&& visit) {
    // "*." finds the names without an extension, folders included.
    for (const TSearchRec& found : FindFiles(dataDirectory + "*.", faDirectory)) {
        const std::string folder = dataDirectory + found.Name;
        const int fd = OpenCompanyFile(folder);
        if (fd < 0) continue;
        visit(ReadCompanyName(fd, folder), AnsiUpperCase(found.Name));  // an empty file leaves the name empty
    }
}

bool TCoList::IsCompanyFolder(const std::string& dataDirectory, const std::string& code) {
    for (const TSearchRec& found : FindFiles(dataDirectory + "*.", faDirectory))
        if (found.Name != "." && found.Name != ".." && AnsiUpperCase(found.Name) == AnsiUpperCase(code)) {
            const int fd = OpenCompanyFile(dataDirectory + found.Name);
            if (fd < 0) continue;
            ::close(fd);
            return true;
        }
    return false;
}

void TCoList::AddEntry(std::string text, std::string code) {
    FFilled.push_back({text, std::move(code)});
    fCoList->Add(std::move(text));
}

TStringList* TCoList::GetCompanyList() {
    fCoList->Clear();
    FFilled.clear();
    ForEachCompany(GetDataDir(),
                   [this](const std::string& name, const std::string& code) { AddEntry(EntryText(name, code), code); });
    // Equal entries keep their search order.
    std::stable_sort(FFilled.begin(), FFilled.end(),
                     [](const TFilledEntry& a, const TFilledEntry& b) { return AnsiCompareText(a.Text, b.Text) < 0; });
    fCoList->Clear();
    for (const auto& entry : FFilled) fCoList->Add(entry.Text);
    return fCoList.get();
}

TStringList* TCoList::GetCompanyListWithValues() {
    fCoList->Clear();
    FFilled.clear();
    ForEachCompany(GetDataDir(), [this](const std::string& name, const std::string& code) {
        AddEntry(EntryText(name, code) + "=" + code, code);
    });
    return fCoList.get();
}

std::unique_ptr<TStringList> TCoList::GetAllCompanies(const std::string& dataDirectory) {
    auto list = std::make_unique<TStringList>();
    ForEachCompany(dataDirectory, [&list](const std::string& name, const std::string& code) {
        list->Add(EntryText(name, code) + "=" + code);
    });
    return list;
}

std::string TCoList::CodeOfEntry(const std::string& entry) {
    const auto open = entry.rfind('(');
    if (open == std::string::npos) return {};
    const auto close = entry.find(')', open + 1);
    if (close == std::string::npos) return {};
    return entry.substr(open + 1, close - open - 1);
}

std::string TCoList::CoCode(int Index) const {
    if (Index < 0 || Index >= fCoList->Count()) return {};
    const std::string& text = fCoList->Strings(Index);
    // The code recorded while filling, unless the entry was changed since.
    if (Index < static_cast<int>(FFilled.size()) && FFilled[Index].Text == text) return FFilled[Index].Code;
    return CodeOfEntry(text);
}

int TCoList::IndexOf(const std::string& CoCode) const {
    if (CoCode.empty()) return -1;
    for (int i = 0; i < fCoList->Count(); ++i)
        if (AnsiSameText(this->CoCode(i), CoCode)) return i;
    return -1;
}
