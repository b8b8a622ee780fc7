// The archives of the shared corpus, made by other tools over three decades: every archive
// that its manifest marks as verified by a peer must pass noxunzip t with every CRC matching,
// split sets of both kinds, archives with data before or after them and encrypted ones
// included (their passwords are in the manifest); entries of methods the engine does not
// decode must fail with a message naming the method. The corpus is read where it lies.
#include "tooltest.h"

#include <fstream>
#include <regex>
#include <sstream>

using namespace tooltest;

namespace {

const std::string CorpusDir = NOX_CORPUS_DIR;

struct CorpusRow {
    std::string File;
    std::string Password;              // empty when not encrypted
    int FilesDecoded = 0;              // entries of methods 0 to 6 and 8
    std::map<int, int> FilesUndecoded; // method -> entries of it
};

std::vector<std::string> SplitTabs(const std::string& Line) {
    std::vector<std::string> fields;
    std::stringstream in(Line);
    std::string field;
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    if (!Line.empty() && Line.back() == '\t') fields.emplace_back();
    return fields;
}

// The manifest's rows that a peer verified. The methods column counts the file entries of
// each method ("8 deflate x243; dir x36"); rows of parts other than the one that names a set
// carry "-" and are covered by that row. "none" marks archives that no single peer verified
// whole but whose entries the notes show verified one way or another (by peers that each
// decode a part of the methods, or after decryption by zipcloak -d): they are taken too.
std::vector<CorpusRow> VerifiedRows(const std::string& Manifest) {
    std::ifstream in(Manifest);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = SplitTabs(line);
    auto column = [&](const char* Name) {
        const auto it = std::find(header.begin(), header.end(), Name);
        if (it == header.end()) throw std::runtime_error(std::string("no column ") + Name);
        return static_cast<size_t>(it - header.begin());
    };
    const size_t file = column("file"), methods = column("methods_and_features"),
                 encrypted = column("encrypted"), peers = column("peers_all_crc_ok");
    const std::regex methodCount(R"(^(\d+) \S+ x(\d+)$)");
    const std::regex password(R"(password: ([^)]*)\))");
    std::vector<CorpusRow> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitTabs(line);
        if (f.size() <= peers || f[peers].empty() || f[peers] == "-") continue;
        CorpusRow row;
        row.File = f[file];
        std::smatch m;
        if (std::regex_search(f[encrypted], m, password)) row.Password = m[1];
        std::stringstream segments(f[methods]);
        std::string segment;
        while (std::getline(segments, segment, ';')) {
            if (!segment.empty() && segment.front() == ' ') segment.erase(0, 1);
            if (!std::regex_match(segment, m, methodCount)) continue;
            const int method = std::stoi(m[1]), count = std::stoi(m[2]);
            if (method <= 6 || method == 8)
                row.FilesDecoded += count;
            else
                row.FilesUndecoded[method] += count;
        }
        rows.push_back(row);
    }
    return rows;
}

std::string MethodName(int Method) {
    static const std::map<int, std::string> names = {
        {9, "deflate64"}, {12, "bzip2"}, {14, "LZMA"}, {99, "AES"}};
    const auto it = names.find(Method);
    return it == names.end() ? "" : it->second;
}

size_t Count(const std::string& Text, const std::string& Part) {
    size_t n = 0;
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(Corpus, EveryVerifiedArchivePassesTest) {
    if (!fs::is_directory(CorpusDir))
        GTEST_SKIP() << "corpus not found at " << CorpusDir << "; skipped";
    const std::vector<CorpusRow> rows = VerifiedRows(CorpusDir + "/MANIFEST.tsv");
    ASSERT_FALSE(rows.empty()) << "no verified archive in the manifest";

    int undecodedArchives = 0;
    for (const CorpusRow& row : rows) {
        SCOPED_TRACE(row.File);
        std::vector<std::string> env;
        if (!row.Password.empty()) env.push_back("NOXUNZIP_PASSWORD=" + row.Password);
        const ToolResult r = RunTool({"t", CorpusDir + "/" + row.File}, {}, env, 120);
        ASSERT_TRUE(r.Orderly()) << Show(r);

        // Every decoded entry is reported OK, once.
        EXPECT_EQ(Count(r.Out, "\n  OK  ") + (r.Out.rfind("  OK  ", 0) == 0 ? 1 : 0),
                  static_cast<size_t>(row.FilesDecoded))
            << Show(r);
        size_t undecoded = 0;
        for (const auto& [method, count] : row.FilesUndecoded) {
            const std::string says = "unsupported compression method " + std::to_string(method) +
                                     " (" + MethodName(method);
            EXPECT_EQ(Count(r.Err, says), static_cast<size_t>(count)) << says << "\n" << Show(r);
            undecoded += static_cast<size_t>(count);
        }
        // Nothing else went wrong: every line on standard error is one of those.
        EXPECT_EQ(Count(r.Err, "\n"), undecoded) << Show(r);
        EXPECT_EQ(r.Status, undecoded == 0 ? 0 : 1) << Show(r);
        if (undecoded > 0) ++undecodedArchives;
    }
    // The corpus holds deflate64, bzip2, LZMA and AES entries; a manifest read wrongly would
    // let them slip through unnoticed.
    EXPECT_GE(undecodedArchives, 3);
    std::printf("[          ] %zu corpus archives tested\n", rows.size());
}
