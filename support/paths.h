// Small free routines: 64-bit minimum and maximum, the percentages of the progress events,
// the first or last characters of a text, slash conversion, counted strings and NUL-terminated
// buffers, and the file-system queries the engine asks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

int64_t Min64(int64_t A, int64_t B);
int64_t Max64(int64_t A, int64_t B);
// Done as a percentage of Total, rounded half to even, at most 100; 0 when Total <= 0.
int FilePercent(int32_t Total, int32_t Done);
int TotalPercent(int64_t Done, int64_t Total);

std::string LastChars(const std::string& Text, int N);
std::string FirstChars(const std::string& Text, int N);

// Replaces every '/' by a backslash, up to the first NUL; returns Buffer.
char* ForwardToBackSlashes(char* Buffer);
// A NUL-terminated view of Text, without copying.
const char* StringAsBuffer(const std::string& Text);
// A new string with the characters of a NUL-terminated buffer; none gives the empty string.
std::string BufferToString(const char* Buffer);
// A new NUL-terminated copy of Text owned by the caller; none (nullptr) for the empty text.
std::unique_ptr<char[]> StringToNewBuffer(const std::string& Text);

// Creates Path and every missing directory above it, parents first; trailing '/' are ignored.
// An empty Path raises EInOutError; a directory that cannot be created is not reported.
void MakeDirectories(const std::string& Path);
bool IsFile(const std::string& Name);
bool IsDirectory(const std::string& Name);
// The working directory of the process (Linux has no per-drive current directory).
std::string CurrentDirOf(int Drive);
// The label of the file system that holds Root, at most 13 characters; empty when none.
std::string VolumeLabelOf(const std::string& Root);
