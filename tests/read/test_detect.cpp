// The probes isnexdist and ismsf: which line piece holds their words, the pieces of long lines,
// the piece-0 rule, CR-only files, and the report for a file that cannot be opened; getmsa:
// which reader each first line picks (also behind a byte-order mark and inside gzip), that it
// gives the record the format's own reader gives, and the report for a file it does not
// recognise.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "gzip_fixture.h"
#include "msakit.h"
#include "read_fixture.h"

namespace {

int probe(int (*fn)(const char *), const std::string &content) {
    msakit_test::ScratchDir dir;
    msakit_test::write_file(dir.file("f"), content);
    return fn(dir.file("f").c_str());
}

TEST(Probes, PieceNumbers) {
    struct Case {
        const char *title;
        std::string content;
        int nexdist;
        int msf;
    };
    const std::string long_line(300, 'x');  // two pieces: 254 characters, then the rest
    const Case cases[] = {
        {"distances block on line 2", "#NEXUS\n\nBEGIN DISTANCES;\n", 2, 0},
        {"words in either order, inside longer words", "#NEXUS\nxdistancesx beginning\n", 1, 0},
        {"words on different lines do not count", "#NEXUS\nbegin\ndistances;\n", 0, 0},
        {"a match in piece 0 gives 0", "#NEXUS begin distances;\nbegin distances\n", 0, 0},
        {"MSF: on line 3", "!!NA_MULTIPLE_ALIGNMENT\n\n x.msf MSF: 10 ..\n", 0, 2},
        {"MSF: is case-sensitive", "a\nmsf: 10\n", 0, 0},
        {"long lines count as several pieces", long_line + "\nMSF:\n", 0, 2},
        {"empty file", "", 0, 0},
        // Without a single line feed, pieces end at carriage returns (classic Mac OS files).
        {"CR line ends", "#NEXUS\r\rBEGIN DISTANCES;\rx MSF: 1\r", 2, 3},
        {"CR LF line ends keep their pieces", "#NEXUS\r\n\r\nBEGIN DISTANCES;\r\n", 2, 0},
        {"a lone line feed keeps the CRs inside pieces", "#NEXUS\rBEGIN DISTANCES;\n", 0, 0},
        {"a compressed file is probed as its text",
         msakit_test::gzip("#NEXUS\n\nBEGIN DISTANCES;\n x MSF: 1\n"), 2, 3},
        {"a byte-order mark is not part of piece 0", "\xEF\xBB\xBFx\nMSF:\n", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(probe(isnexdist, c.content), c.nexdist);
        EXPECT_EQ(probe(ismsf, c.content), c.msf);
    }
}

// The piece walk as fgets(buf, 255) over the text would do it: the reference for the probes.
int reference_piece(const std::string &text, bool lower_case, const char *word, const char *also) {
    const char line_end = text.find('\n') == std::string::npos ? '\r' : '\n';
    size_t at = 0;
    for (int k = 0; at < text.size(); ++k) {
        size_t length = 0;
        while (length < 254 && at + length < text.size())
            if (text[at + length++] == line_end) break;
        std::string piece = text.substr(at, length);
        piece.resize(std::strlen(piece.c_str()));
        if (lower_case) strtolower(piece.data());
        at += length;
        if (piece.find(word) != std::string::npos &&
            (also == nullptr || piece.find(also) != std::string::npos))
            return k;
    }
    return 0;
}

// Texts built from the probes' words in several letter cases, split words, NUL bytes and line
// ends, at every offset against the 64-byte blocks the scan tests at once: the probes give the
// piece the walk gives.
TEST(Probes, RandomTextsAgreeWithThePieceWalk) {
    const unsigned seed = 7;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string parts[] = {"begin",     "BEGIN",    "distances",
                                 "DiStAnCeS", "distance", "istances",
                                 "d",         "s",        "MSF:",
                                 "msf:",      "MSF",      "\n",
                                 "\r",        " ",        std::string(1, '\0'),
                                 "\xc4",      "$",        std::string(70, 'x')};
    for (int trial = 0; trial < 300; ++trial) {
        std::string text = "#NEXUS\n" + std::string(random() % 130, 'y');
        for (size_t n = random() % 12; n > 0; --n) text += parts[random() % std::size(parts)];
        SCOPED_TRACE(text);
        EXPECT_EQ(probe(isnexdist, text), reference_piece(text, true, "begin", "distances"));
        EXPECT_EQ(probe(ismsf, text), reference_piece(text, false, "MSF:", nullptr));
    }
}

// ncl's classic Mac OS file: one line for a line-feed reader, its distances block on line 7.
TEST(Probes, RealFileWithCarriageReturnsOnly) {
    if (msakit_test::external_data_dir().empty()) GTEST_SKIP() << "no external test data";
    const std::string path = msakit_test::external_data_dir() + "/ncl/NTSValidIn/distances.nex";
    EXPECT_EQ(isnexdist(path.c_str()), 7);
    EXPECT_EQ(ismsf(path.c_str()), 0);
}

TEST(Probes, UnreadableFile) {
    msakit_test::expect_missing_file_report([](const char *path, MSA *) { isnexdist(path); },
                                            "\n ERROR5: file \"%s\" not found. \n\n");
    msakit_test::expect_missing_file_report([](const char *path, MSA *) { ismsf(path); },
                                            "\n ERROR5: file \"%s\" not found. \n\n");
}

}  // namespace

namespace {

// Which reader getmsa chose, told by what it left: the row count, isdist and row 0's name.
struct Loaded {
    int seqnum;
    int isdist;
    std::string name0;
};

TEST(Getmsa, PicksTheReaderByTheFirstLine) {
    struct Case {
        const char *title;
        std::string content;
        Loaded expected;
        const char *format;  // what msaformat names
    };
    const std::string nexus_data =
        "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=4;\nFORMAT DATATYPE=DNA GAP=-;\nMATRIX\n"
        "Alpha ACGT\nBeta AC-T\n;\nEND;\n";
    const std::string nexus_distances =
        "#NEXUS\nbegin taxa;\ndimensions ntax=2;\nend;\nbegin distances;\nformat "
        "triangle=lower;\nmatrix\nalpha 0\nbeta 1 0\n;\nend;\n";
    const Case cases[] = {
        {"A2M", ">s1\nAC\n>s2\nAG\n", {2, 0, "s1"}, "a2m"},
        {"CLUSTAL",
         "CLUSTAL W (1.83) multiple sequence alignment\n\na AC\nb AG\n",
         {2, 0, "a"},
         "clustal"},
        {"NEXUS data", nexus_data, {2, 0, "alpha"}, "nexus"},
        {"NEXUS distances", nexus_distances, {2, 1, "alpha"}, "nexus-distances"},
        {"NEXUS with begin distances on its first line only",
         "#NEXUS begin distances;\nBEGIN DATA;\nDIMENSIONS NTAX=1 NCHAR=2;\nFORMAT "
         "GAP=-;\nMATRIX\nx "
         "AC\n;\nEND;\n",
         {1, 0, "x"},
         "nexus"},
        {"PHYLIP alignment", "2 4\na ACGT\nb AC-T\n", {2, 0, "a"}, "phylip"},
        {"PHYLIP distances",
         "2\nalpha     0.0 1.0\nbeta      1.0 0.0\n",
         {2, 1, "alpha"},
         "phylip-distances"},
        {"PHYLIP distances, count with leading blanks",
         "  2\nalpha     0.0 1.0\nbeta      1.0 0.0\n",
         {2, 1, "alpha"},
         "phylip-distances"},
        {"MSF by its first line",
         "!!AA_MULTIPLE_ALIGNMENT 1.0\n MSF: 2\n Name: p\n//\np MK\n",
         {1, 0, "p"},
         "msf"},
        {"MSF by MSF: on a later line",
         "!!NA_MULTIPLE_ALIGNMENT\n MSF: 2\n Name: n\n//\nn AC\n",
         {1, 0, "n"},
         "msf"},
        // The aligners that write CLUSTAL's layout under their own first word.
        {"MUSCLE",
         "MUSCLE (3.8) multiple sequence alignment\n\n\na AC\nb AG\n",
         {2, 0, "a"},
         "clustal"},
        {"PROBCONS",
         "PROBCONS version 1.12 multiple sequence alignment\na AC\nb AG\n",
         {2, 0, "a"},
         "clustal"},
        {"MSAPROBS",
         "MSAPROBS version 0.9.7 multiple sequence alignment\na AC\nb AG\n",
         {2, 0, "a"},
         "clustal"},
        {"Kalign",
         "Kalign (2.0) alignment in ClustalW format\n\n\na AC\nb AG\n",
         {2, 0, "a"},
         "clustal"},
        {"#nexus in lower case", "#nexus" + nexus_data.substr(6), {2, 0, "alpha"}, "nexus"},
        {"#Nexus distances",
         "#Nexus" + nexus_distances.substr(6),
         {2, 1, "alpha"},
         "nexus-distances"},
        {"Stockholm",
         "# STOCKHOLM 1.0\n#=GF ID x\n\na AC.G\nb A-GG\n//\n",
         {2, 0, "a"},
         "stockholm"},
    };
    // Each file as it stands, behind a byte-order mark, gzip-compressed, and both.
    const struct {
        const char *title;
        std::string (*wrap)(const std::string &);
    } wrappings[] = {
        {"plain", [](const std::string &text) { return text; }},
        {"byte-order mark", [](const std::string &text) { return "\xEF\xBB\xBF" + text; }},
        {"gzip", [](const std::string &text) { return msakit_test::gzip(text); }},
        {"gzip of a byte-order mark and the text",
         [](const std::string &text) { return msakit_test::gzip("\xEF\xBB\xBF" + text, 2); }},
    };
    for (const auto &wrapping : wrappings) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.title) + ", " + wrapping.title);
            msakit_test::ScratchDir dir;
            const std::string path = dir.file("f");
            msakit_test::write_file(path, wrapping.wrap(c.content));
            const auto result = msakit_test::run_in_child([&] {
                MSA *msa = getmsa(path.c_str());
                std::fprintf(stderr, "%d %d %s", msa->seqnum, msa->isdist,
                             msa->seqnum > 0 ? msa->name[0] : "");
                MSAdestroy(&msa);
            });
            EXPECT_EQ(result.exit_code, 0) << result.err;
            EXPECT_EQ(result.err, std::to_string(c.expected.seqnum) + " " +
                                      std::to_string(c.expected.isdist) + " " + c.expected.name0);
            const char *format = msaformat(path.c_str());
            EXPECT_STREQ(format != nullptr ? format : "(null)", c.format);
        }
    }
}

// ERROR6 stays as it was; ERROR120 behind it names the file, what was looked for, and what to
// do ("%s" stands for the path).
std::string unknown_format(const std::string &hint) {
    return "\n ERROR6: file does not seem to be A2M, CLUSTAL, NEXUS, PHYLIP, or MSF format. "
           "\n\n\n ERROR120: file \"%s\": its first line starts with none of '>' (A2M/FASTA), "
           "CLUSTAL, MUSCLE, PROBCONS, MSAPROBS or Kalign (CLUSTAL), #NEXUS (NEXUS), # STOCKHOLM "
           "(Stockholm), a row count and a column count (PHYLIP), a taxon count (PHYLIP "
           "distances) or !!AA_MULTIPLE_ALIGNMENT (MSF), and no later line holds \"MSF:\". " +
           hint + " \n\n";
}

TEST(Getmsa, UnrecognisedAndUnreadableFiles) {
    const std::string convert =
        "Convert it to one of these formats first (for instance with seqret or Biopython).";
    struct Case {
        std::string input;
        std::string hint;
    };
    const Case cases[] = {
        {"", "The file is empty."},  // an empty file
        {"clustal W\n\na AC\n",      // the CLUSTAL headers are case-sensitive
         "It looks like CLUSTAL in another letter case: write the header as shown."},
        {"kalign (2.0)\n\na AC\n",
         "It looks like Kalign (CLUSTAL) in another letter case: write the header as shown."},
        {"# stockholm 1.0\n",
         "It looks like # STOCKHOLM in another letter case: write the "
         "header as shown."},
        // and every test is anchored at the first byte
        {" >s1\nAC\n",
         "It looks like '>' (A2M/FASTA) behind 1 leading blank(s): remove them, the header must "
         "start the file."},
        {"\t #NEXUS\n",
         "It looks like #NEXUS behind 2 leading blank(s): remove them, the header "
         "must start the file."},
        {"\n>s1\nAC\n", "Its first line is blank: the header must start the file."},
        // MSF: on the first line alone gives piece 0
        {" x.msf  MSF: 2\n Name: a\n//\na AC\n",
         "Its first line holds \"MSF:\", which marks MSF only on a later line (behind a first "
         "line such as PileUp or !!NA_MULTIPLE_ALIGNMENT 1.0)."},
        {"hello\n", convert},
        {msakit_test::gzip("hello\n"), convert},  // the text inside is what counts
        {"\xEF\xBB\xBF", "The file is empty."},   // a byte-order mark alone
        {std::string("\xFF\xFE>\0s\0", 6),
         "It is UTF-16 text (its first bytes are a UTF-16 byte-order mark): save it as ASCII or "
         "UTF-8."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        msakit_test::expect_fatal([](const char *path, MSA *) { getmsa(path); }, c.input,
                                  unknown_format(c.hint));
        // The probe itself does not end the process: it names no format.
        msakit_test::ScratchDir dir;
        msakit_test::write_file(dir.file("f"), c.input);
        EXPECT_EQ(msaformat(dir.file("f").c_str()), nullptr);
    }
    msakit_test::expect_missing_file_report([](const char *path, MSA *) { getmsa(path); },
                                            "\n ERROR5: file \"%s\" not found. \n\n");
}

bool same_record(const MSA *a, const MSA *b) {
    if (a->seqnum != b->seqnum || a->seqlen != b->seqlen || a->isdist != b->isdist) return false;
    for (int i = 0; i < a->seqnum; ++i) {
        if (std::strcmp(a->name[i], b->name[i]) != 0 || std::strcmp(a->seq[i], b->seq[i]) != 0)
            return false;
        for (int j = 0; a->isdist == 1 && j < a->seqnum; ++j)
            if (a->dist[i][j] != b->dist[i][j]) return false;
    }
    return true;
}

// Every example, gzip-compressed (in one member and in several), loads through getmsa as the
// plain file does; a plain file named .gz is read as plain text, the name deciding nothing.
TEST(Getmsa, GzipCompressedExamplesLoadAsThePlainFiles) {
    const std::filesystem::path examples = std::filesystem::path(MSAKIT_SOURCE_DIR) / "examples";
    size_t seen = 0;
    for (const auto &entry : std::filesystem::directory_iterator(examples)) {
        if (!entry.is_regular_file()) continue;  // examples/trees holds no alignments
        const std::string plain = entry.path().string();
        SCOPED_TRACE(plain);
        std::ifstream in(plain, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        msakit_test::ScratchDir dir;
        msakit_test::write_file(dir.file("one.gz"), msakit_test::gzip(text));
        msakit_test::write_file(dir.file("several"), msakit_test::gzip(text, 4));
        msakit_test::write_file(dir.file("plain.gz"), text);
        MSA *reference = getmsa(plain.c_str());
        for (const char *name : {"one.gz", "several", "plain.gz"}) {
            MSA *msa = getmsa(dir.file(name).c_str());
            EXPECT_TRUE(same_record(msa, reference)) << name;
            MSAdestroy(&msa);
        }
        MSAdestroy(&reference);
        ++seen;
    }
    EXPECT_GE(seen, 10u);
}

// getmsa loads the file once and hands the text to the chosen reader's core: every example
// gives the record (file name included) that the format's own reader gives when called alone.
TEST(Getmsa, GivesTheRecordOfTheFormatsOwnReader) {
    const std::filesystem::path examples = std::filesystem::path(MSAKIT_SOURCE_DIR) / "examples";
    const auto reader_for = [](const std::filesystem::path &path) -> void (*)(const char *, MSA *) {
        const std::string ext = path.extension().string();
        if (ext == ".fasta") return reada2m;
        if (ext == ".aln") return readaln;
        if (ext == ".phy") return readphylip;
        if (ext == ".msf") return readmsf;
        if (ext == ".dist") return readphylipd;
        if (ext == ".nex")
            return path.stem().string().find("distances") != std::string::npos ? readnexd : readnex;
        return nullptr;
    };
    size_t seen = 0;
    for (const auto &entry : std::filesystem::directory_iterator(examples)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        const auto reader = reader_for(entry.path());
        ASSERT_NE(reader, nullptr) << "an example of a format this test does not know";
        MSA *direct = MSAinit();
        reader(path.c_str(), direct);
        MSA *detected = getmsa(path.c_str());
        EXPECT_TRUE(same_record(detected, direct));
        EXPECT_STREQ(detected->filename, direct->filename);
        MSAdestroy(&detected);
        MSAdestroy(&direct);
        ++seen;
    }
    EXPECT_GE(seen, 10u);
}

}  // namespace
