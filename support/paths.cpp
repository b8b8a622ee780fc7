#include "support/paths.h"

#include "platform/exception.h"
#include "platform/filesystem.h"

#include <cmath>
#include <cstring>
#include <vector>

int64_t Min64(int64_t A, int64_t B) {
    return A <= B ? A : B;
}

int64_t Max64(int64_t A, int64_t B) {
    return A >= B ? A : B;
}

namespace {

// The quotient is formed in extended precision and rounded in the default rounding mode, to
// nearest with halves to the even neighbour: 1 of 8 is 12, 3 of 8 is 38. It is capped before the
// conversion, which gives the same result as capping afterwards but cannot overflow when Done is
// far beyond Total.
int Percent(int64_t Done, int64_t Total) {
    if (Total <= 0) return 0;
    long double Quotient = static_cast<long double>(Done) * 100 / static_cast<long double>(Total);
    if (Quotient > 100) Quotient = 100;
    if (Quotient < INT32_MIN) Quotient = INT32_MIN;
    return static_cast<int>(Min64(std::llrint(Quotient), 100));
}

} // namespace

int FilePercent(int32_t Total, int32_t Done) {
    return Percent(Done, Total);
}

int TotalPercent(int64_t Done, int64_t Total) {
    return Percent(Done, Total);
}

std::string LastChars(const std::string& Text, int N) {
    if (N <= 0) return {};
    if (static_cast<size_t>(N) >= Text.size()) return Text;
    return Text.substr(Text.size() - static_cast<size_t>(N));
}

std::string FirstChars(const std::string& Text, int N) {
    if (N <= 0) return {};
    return Text.substr(0, static_cast<size_t>(N));
}

char* ForwardToBackSlashes(char* Buffer) {
    if (Buffer == nullptr) return nullptr;
    for (char* p = Buffer; *p != '\0'; ++p)
        if (*p == '/') *p = '\\';
    return Buffer;
}

const char* StringAsBuffer(const std::string& Text) {
    return Text.c_str();
}

std::string BufferToString(const char* Buffer) {
    return Buffer == nullptr ? std::string() : Buffer;
}

std::unique_ptr<char[]> StringToNewBuffer(const std::string& Text) {
    if (Text.empty()) return nullptr;
    std::unique_ptr<char[]> Buffer(new char[Text.size() + 1]);
    std::memcpy(Buffer.get(), Text.data(), Text.size());
    Buffer[Text.size()] = '\0';
    return Buffer;
}

namespace {

// The directory above Path ("" when Path has no '/': the working directory; "/" for a child
// of the root), with any run of separators before the last component dropped.
std::string ParentOf(const std::string& Path) {
    size_t Slash = Path.find_last_of('/');
    if (Slash == std::string::npos) return {};
    while (Slash > 0 && Path[Slash - 1] == '/')
        --Slash;
    return Slash == 0 ? std::string("/") : Path.substr(0, Slash);
}

} // namespace

void MakeDirectories(const std::string& Path) {
    if (Path.empty()) throw EInOutError(SCannotCreateDir);
    std::string Dir = Path;
    while (Dir.size() > 1 && Dir.back() == '/')
        Dir.pop_back();
    // Walk up to the first directory that exists, then create the missing ones from the top.
    // The root and the working directory ("") always exist, so the walk ends there. A directory
    // that cannot be created is not reported here: creating the file inside it fails instead.
    std::vector<std::string> Missing;
    while (!Dir.empty() && Dir != "/" && !platform::DirectoryExists(Dir)) {
        Missing.push_back(Dir);
        Dir = ParentOf(Dir);
    }
    for (auto It = Missing.rbegin(); It != Missing.rend(); ++It)
        platform::CreateDir(*It);
}

bool IsFile(const std::string& Name) {
    return platform::FileExists(Name);
}

bool IsDirectory(const std::string& Name) {
    return platform::DirectoryExists(Name);
}

std::string CurrentDirOf(int) {
    return platform::GetCurrentDir();
}

std::string VolumeLabelOf(const std::string& Root) {
    // The label is read into a buffer of 14 characters, the last of which holds the NUL, so at
    // most 13 characters come back. Labels on Linux are UTF-8: a character is counted as one
    // whatever its length in bytes, and is never cut in half.
    constexpr int MaxLabelChars = 13;
    const std::string Label = platform::VolumeLabelOf(Root);
    size_t End = 0;
    for (int Chars = 0; Chars < MaxLabelChars && End < Label.size(); ++Chars) {
        ++End;
        while (End < Label.size() && (static_cast<unsigned char>(Label[End]) & 0xC0) == 0x80)
            ++End;
    }
    return Label.substr(0, End);
}
