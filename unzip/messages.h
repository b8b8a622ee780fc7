// The component's message texts, by their resource numbers. Texts are shown exactly as they
// stand, spelling included: callers and users match on them.
#pragma once

inline constexpr const char* SOpenZipFile = "Open a Zip File"; // 176
// Alternates display text and file pattern, separated by '|': four pairs, the last of which
// matches every file.
inline constexpr const char* SZipFileFilter =                  // 177
    "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|All Files (*.*)|*.*";
inline constexpr const char* SUserCanceledDestDir = "User canceled Set Desination Directory"; // 178
// The %d is a printf-style placeholder for an int index, so formatting this text takes exactly one
// int argument.
inline constexpr const char* SIndexOutOfRange = "Index %d is out of range";                   // 179
inline constexpr const char* SIncompleteZip = "Incomplete Zip File";                          // 182
inline constexpr const char* SNotAValidZip = "Not a valid zip file!";                         // 183
// The trailing space here and the leading space of SOfMultiDiskSet belong to the texts, so
// whatever is placed between them needs no spacing of its own.
inline constexpr const char* SInsertDisk = "Please insert disk ";                             // 184
inline constexpr const char* SOfMultiDiskSet = " of the multi-disk set.";                     // 185
inline constexpr const char* SUserCanceledZipName = "User canceled setting zip file name.";   // 186
// The asterisks belong to the text and are shown with it.
inline constexpr const char* SInflateOutOfMemory = "*** inflate out of memory ***";           // 193
inline constexpr const char* SPrematureEnd = "Premature end of file reached";                 // 194
// The trailing space is part of the text, so anything appended starts one space after "file".
inline constexpr const char* SReplaceExisting = "Replace existing file ";                     // 195
inline constexpr const char* SFileExistsAlert = "File Exists Alert";                          // 196
inline constexpr const char* SUnknownMethod = "Unknown Compression Method";                   // 197
inline constexpr const char* SZipError = "Zip Error";                                         // 198
inline constexpr const char* SBiggerThanUncompressed =
    "File is larger than uncompressed size!";                                // 199
inline constexpr const char* SCantWriteUCF = "Cant write uncompressed file"; // 207
// Unlike the texts above, this one has no resource number beside it.
inline constexpr const char* SUserCanceledNewDisk = "User canceled loading new disk.";
