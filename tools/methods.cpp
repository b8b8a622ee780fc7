#include "tools/methods.h"

std::string MethodName(uint16_t Method) {
    switch (Method) {
    case 0:
        return "stored";
    case 1:
        return "shrunk";
    case 2:
    case 3:
    case 4:
    case 5:
        // Methods 2 to 5 are reduce with compression factors 1 to 4.
        return "reduced" + std::to_string(Method - 1);
    case 6:
        return "imploded";
    case 7:
        return "tokenized";
    case 8:
        return "deflated";
    case 9:
        return "deflate64";
    case 10:
        return "DCL imploded";
    case 12:
        return "bzip2";
    case 14:
        return "LZMA";
    case 16:
        return "CMPSC";
    case 18:
        return "TERSE";
    case 19:
        return "LZ77";
    case 20:
    case 93:
        return "Zstandard";
    case 94:
        return "MP3";
    case 95:
        return "XZ";
    case 96:
        return "JPEG";
    case 97:
        return "WavPack";
    case 98:
        return "PPMd";
    case 99:
        // WinZip's AES encryption puts its own method number in the record and the real method
        // in an extra field.
        return "AES";
    default:
        return "unknown";
    }
}
