// The Stockholm reader: files written by clustalo, hmmalign, Infernal and Biopython load with the
// rows and names Biopython reads from them; the format's rules (blocks joined by name, annotation
// skipped, gaps, the first alignment only) as a table of small inputs; randomly laid out files
// against the rows they were made from; and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gzip_fixture.h"
#include "large_rows.h"
#include "msakit.h"
#include "msf_stockholm_generated.h"
#include "read_fixture.h"

namespace {

using msakit_test::ReadResult;
using Rows = std::vector<std::string>;

const Rows kFamilyNames = {"kinA_alpha", "kinA_beta", "kinA_gamma", "kinA_delta", "kinA_epsilon"};
// Biopython's reading (Bio.AlignIO, "stockholm") of tests/data/stockholm/clustalo.sth and
// biopython.sth; for hmmalign.sth it differs in the two rows with lower-case insert residues.
const Rows kFamilyRows = {
    "MSTRKLVEQLGAAVPNWFDSKEIYLHGTRPAVVELMSEKGLDPRTFYAVNLQGDHSAKIWETPLVRGQNDFEAMLKRAGYSPEELQQW--",
    "MSTRKLIEQLGSAVPNWYDSKDIYLHGTRPALVELMSEKGLDPRQFYAVNLKGDHSVKIWETPLVRGENDFEAMLKRSGYSPEELQ----",
    "MATRKLVEQLG-AVPNWFDSREIYLHGSRPAVVDLMTEKGLNPRTFYAVNLQGDHSAKIWDSPLVRGQNDFEAMIKRAGYTPEDLQQWLK",
    "MSSRRLVEQLGAAVPNFFDSKEIYMHGTRPAVVELLSEKGLDPRTFYAINLQGDHSAKVWETPLVRGQNDYEAMLRRAGYSPEE------",
    "MSTRKLVEQIGAAVPNWFDAKEIYLHGTKPAVVELMSEKGVDPRTFYSVNLQGDHTAKIWETPLIRGQNDFEAMLKKAGYSPEELQQWA-",
};

Rows hmmalign_rows() {
    Rows rows = kFamilyRows;
    rows[2].replace(88, 2, "lk");  // inserts after the model's last match state
    rows[4].replace(88, 1, "a");
    return rows;
}

// The fixtures: five invented sequences aligned by `clustalo --outfmt=st` (two blocks), then
// `hmmbuild` on that alignment and `hmmalign` of the sequences (one block, #=GR PP and #=GC
// lines, '.' gaps in insert columns, lower-case inserts), and Biopython's
// AlignIO.write(..., "stockholm") of the clustalo alignment with #=GS AC/DE and #=GC SS_cons;
// and Infernal's `cmalign` of five invented RNA hairpins against a model `cmbuild` made from
// four of them (#=GF AU, #=GR PP, #=GC SS_cons and RF, lower-case inserts).
TEST(Stockholm, ProducersFilesLoadAsBiopythonReadsThem) {
    struct Case {
        const char *file;
        Rows names;
        Rows rows;
    };
    const Case cases[] = {
        {"clustalo.sth", kFamilyNames, kFamilyRows},
        {"hmmalign.sth", kFamilyNames, hmmalign_rows()},
        {"biopython.sth", kFamilyNames, kFamilyRows},
        {"cmalign.sth",
         {"hairpinA", "hairpinB", "hairpinC", "hairpinD", "hairpinE"},
         {"GGCGAUCCGAAA---GGAUCGCCA--", "GGCGUUCCGUAA---GGAACGCCA--", "GGCAAUCCGAGA---GGAUUGCCAuu",
          "GCCGAUCCAAAA---GGAUCGGCA--", "GGCGAUCCGAA-uaaGGAUCGCCA--"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(MSAKIT_TEST_DATA) + "/stockholm/" + c.file;
        MSA *msa = MSAinit();
        readstockholm(path.c_str(), msa);
        EXPECT_EQ(Rows(msa->name, msa->name + msa->seqnum), c.names);
        EXPECT_EQ(Rows(msa->seq, msa->seq + msa->seqnum), c.rows);
        EXPECT_EQ(msa->seqlen, static_cast<int>(c.rows[0].size()));
        EXPECT_STREQ(msa->filename, path.c_str());
        MSAdestroy(&msa);
        // getmsa recognises every one of them.
        msa = getmsa(path.c_str());
        EXPECT_EQ(Rows(msa->seq, msa->seq + msa->seqnum), c.rows);
        MSAdestroy(&msa);
    }
}

// Rows a, b and c in `blocks` blocks of the same residues.
std::string many_blocks(int blocks, const std::string &residues) {
    std::string text = "# STOCKHOLM 1.0\n#=GF ID blocks\n";
    for (int b = 0; b < blocks; ++b)
        text += "\na " + residues + "\nb " + residues + "\nc " + residues + "\n";
    return text + "//\n";
}

std::string repeated(const std::string &piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(Stockholm, RowsNamesAndGaps) {
    struct Case {
        const char *title;
        std::string content;
        Rows names;
        Rows rows;
    };
    const std::string long_name(300, 'n');
    const Case cases[] = {
        {"blocks joined by name, in any order within a block",
         "# STOCKHOLM 1.0\n\na AC\nb GT\n\nb TT\na CC\n//\n",
         {"a", "b"},
         {"ACCC", "GTTT"}},
        {"'.' and '-' both stored as '-', other characters and case kept",
         "# STOCKHOLM 1.0\na a.C-x*~_\nb A-c.X*~_\n//\n",
         {"a", "b"},
         {"a-C-x*~_", "A-c-X*~_"}},
        {"annotation, comments and blank lines skipped",
         "# STOCKHOLM 1.0\n#=GF ID fam\n#=GF DE two rows\n# a comment\n#=GS a AC P1\n\n"
         "a AC\n#=GR a SS ..\nb AG\n#=GC SS_cons ..\n   \n//\n",
         {"a", "b"},
         {"AC", "AG"}},
        {"Pfam names and blank runs between name and residues",
         "# STOCKHOLM 1.0\nQ9X/1-4     AC-T\nP12345.2/7-9\t\tAC-G\n//\n",
         {"Q9X/1-4", "P12345.2/7-9"},
         {"AC-T", "AC-G"}},
        {"CR LF line ends", "# STOCKHOLM 1.0\r\na AC\r\nb AG\r\n//\r\n", {"a", "b"}, {"AC", "AG"}},
        {"the first alignment of several",
         "# STOCKHOLM 1.0\na AC\n//\n# STOCKHOLM 1.0\na ACGT\nz TTTT\n//\n",
         {"a"},
         {"AC"}},
        {"a closing // without a line feed", "# STOCKHOLM 1.0\na AC\n//", {"a"}, {"AC"}},
        {"a name line without residues adds none",
         "# STOCKHOLM 1.0\na AC\nb AG\nb\n//\n",
         {"a", "b"},
         {"AC", "AG"}},
        {"names are never cut",
         "# STOCKHOLM 1.0\n" + long_name + " AC\nb AG\n//\n",
         {long_name, "b"},
         {"AC", "AG"}},
        {"rows of no residues", "# STOCKHOLM 1.0\na\nb\n//\n", {"a", "b"}, {"", ""}},
        // Rows are given the length the first block promises for the whole file at once, and
        // grow past it when later blocks are wider.
        {"many blocks of one width",
         many_blocks(40, "AC.T"),
         {"a", "b", "c"},
         {repeated("AC-T", 40), repeated("AC-T", 40), repeated("AC-T", 40)}},
        {"blocks wider than the first",
         "# STOCKHOLM 1.0\na A\nb C\n\na " + std::string(300, 'G') + "\nb " +
             std::string(300, 'T') + "\n\na A\nb C\n//\n",
         {"a", "b"},
         {"A" + std::string(300, 'G') + "A", "C" + std::string(300, 'T') + "C"}},
        {"a row first named in a later block",
         "# STOCKHOLM 1.0\na AC\nb GT\n\na TT\nb CC\nc ACGT\n//\n",
         {"a", "b", "c"},
         {"ACTT", "GTCC", "ACGT"}},
        // Long tokens are scanned eight bytes at a time: control bytes that are no whitespace
        // stay in a token, every whitespace byte ends one, and a '.' is a gap at any offset.
        {"long rows: control bytes kept, every kind of blank ends a token",
         "# STOCKHOLM 1.0\na\t" + std::string(21, 'A') + "\x01\x1f" + std::string(9, '.') +
             "\v\nb\f" + std::string(5, '.') + "C\x7f" + std::string(25, 'G') + "\r\n//\n",
         {"a", "b"},
         {std::string(21, 'A') + "\x01\x1f" + std::string(9, '-'),
          std::string(5, '-') + "C\x7f" + std::string(25, 'G')}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const ReadResult msa(readstockholm, c.content);
        EXPECT_EQ(msa.names(), c.names);
        EXPECT_EQ(msa.rows(), c.rows);
        EXPECT_EQ(msa->seqlen, static_cast<int>(c.rows[0].size()));
        EXPECT_EQ(msa->isdist, 0);
        // Names have room for later rewrites, at least 128 characters.
        for (int i = 0; i < msa->seqnum; ++i) {
            const std::string longer(127, 'r');
            std::snprintf(msa->name[i], 128, "%s", longer.c_str());
        }
    }
}

// A line is read up to its first NUL byte, wherever it falls: behind the residues (the line
// reads as two tokens), inside them (they end there) or inside the name.
TEST(Stockholm, LinesEndAtTheirFirstNul) {
    const std::string nul(1, '\0');
    const std::string a(40, 'A');
    const std::string text = "# STOCKHOLM 1.0\na " + a + nul + " x y\nbb " + a.substr(0, 25) + nul +
                             "CCC\nc" + nul + "c GG\n\na TT\nbb " + a.substr(0, 17) + "\nc " + a +
                             "TT\n//\n";
    const ReadResult msa(readstockholm, text);
    EXPECT_EQ(msa.names(), (Rows{"a", "bb", "c"}));
    EXPECT_EQ(msa.rows(), (Rows{a + "TT", a.substr(0, 25) + a.substr(0, 17), a + "TT"}));
}

// A generated Stockholm file: rows of random residues and gaps under names of 1 to 40
// characters, in blocks of random widths with the rows in a new order in some blocks, blanks
// and tabs between name and residues, #=GS, #=GR, #=GC and comment lines, blank lines, CR LF.
msakit_test::GeneratedFile generated_stockholm(std::mt19937 &random, bool large) {
    auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    msakit_test::GeneratedFile sto;
    sto.rows = msakit_test::generated_rows(random, large, "ACGUacguXN*~_..--", ".");
    const Rows &names = sto.rows.names;
    const std::string &eol = sto.rows.eol;
    const Rows &residues = sto.rows.written;
    const size_t columns = residues[0].size();
    const size_t rows = names.size();
    sto.text = "# STOCKHOLM 1.0" + eol + "#=GF ID generated" + eol;
    for (size_t r = 0; r < rows; ++r)
        if (pick(3) == 0) sto.text += "#=GS " + names[r] + " AC P" + std::to_string(r) + eol;
    std::vector<size_t> order(rows);
    for (size_t r = 0; r < rows; ++r) order[r] = r;
    // Every block holds every row; the first, in order, fixes the order of the names.
    for (size_t at = 0, block = 0; at < columns || block == 0; ++block) {
        const size_t width = std::min(columns - at, 1 + pick(large ? 3000 : 150));
        if (block > 0 && pick(3) == 0) std::shuffle(order.begin(), order.end(), random);
        for (size_t k = pick(3); k > 0; --k) sto.text += pick(2) == 0 ? eol : "  \t" + eol;
        for (const size_t r : order) {
            std::string line = (pick(8) == 0 ? "  " : "") + names[r];
            line += pick(3) == 0 ? std::string(1 + pick(20), ' ') : (pick(2) == 0 ? "\t" : " ");
            line += residues[r].substr(at, width);
            if (pick(6) == 0) line += "  ";
            sto.text += line + eol;
            if (pick(5) == 0)
                sto.text += "#=GR " + names[r] + " PP " + std::string(width, '9') + eol;
        }
        if (pick(2) == 0) sto.text += "#=GC SS_cons " + std::string(width, '.') + eol;
        if (pick(4) == 0) sto.text += "# a comment" + eol;
        at += width;
    }
    sto.text += "//" + eol;
    if (pick(2) == 0) sto.text += "# STOCKHOLM 1.0" + eol + "zz ACGT" + eol + "//" + eol;
    return sto;
}

TEST(Stockholm, GeneratedLayoutsLoadTheirRows) {
    msakit_test::expect_generated_files_load(readstockholm, generated_stockholm);
}

TEST(Stockholm, CompressedAndMarkedFilesLoad) {
    const std::string text = "# STOCKHOLM 1.0\na AC\nb AG\n//\n";
    for (const std::string &bytes :
         {msakit_test::gzip(text), "\xEF\xBB\xBF" + text, msakit_test::gzip(text, 3)}) {
        const ReadResult msa(readstockholm, bytes);
        EXPECT_EQ(msa.rows(), (Rows{"AC", "AG"}));
    }
}

TEST(Stockholm, Refusals) {
    struct Case {
        const char *title;
        std::string content;
        std::string message;  // "%s" stands for the path
    };
    const Case cases[] = {
        {"no header line", "a AC\n//\n",
         "\n ERROR123: Stockholm file \"%s\" does not start with the line \"# STOCKHOLM 1.0\" "
         "(its first line: \"a AC\") \n\n"},
        {"an empty file", "",
         "\n ERROR123: Stockholm file \"%s\" does not start with the line \"# STOCKHOLM 1.0\" "
         "(its first line: \"\") \n\n"},
        {"no // line: the file may be cut short", "# STOCKHOLM 1.0\na AC\nb AG\n",
         "\n ERROR124: Stockholm file \"%s\" has no \"//\" line ending its alignment (the file "
         "may be cut short) \n\n"},
        {"no rows", "# STOCKHOLM 1.0\n#=GF ID x\n\n//\n",
         "\n ERROR125: Stockholm file \"%s\" holds no sequence rows before its \"//\" line \n\n"},
        {"a row line with a blank inside its residues", "# STOCKHOLM 1.0\na AC\nb A G\n//\n",
         "\n ERROR126: Stockholm file \"%s\", line 3: a row line holds more than a name and its "
         "residues (residues must not contain blanks) \n\n"},
        {"rows of different lengths", "# STOCKHOLM 1.0\na ACGT\nb AC\n\na AC\nb AC\n//\n",
         "\n ERROR80: file \"%s\": sequence 2 has 4 characters, expected 6 \n\n"},
        {"a row named only in a later block", "# STOCKHOLM 1.0\na AC\n\na GT\nc GT\n//\n",
         "\n ERROR80: file \"%s\": sequence 2 has 2 characters, expected 4 \n\n"},
        {"a broken compressed file", msakit_test::gzip("# STOCKHOLM 1.0\na AC\n//\n").substr(0, 10),
         "\n ERROR121: file \"%s\" is gzip-compressed, but its compressed data end before the "
         "gzip stream does (after 0 unpacked bytes): the file was cut short; copy or download it "
         "again. \n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        msakit_test::expect_fatal(readstockholm, c.content, c.message);
    }
    msakit_test::expect_missing_file_report(readstockholm,
                                            "\n ERROR15: file \"%s\" not found. \n\n");
}

// Rows sized from the first block's census, past the size from which their fresh pages go out
// on threads, load alike on any number.
TEST(Stockholm, LargeRowsLoadAlikeOnAnyNumberOfThreads) {
    const msakit_test::LargeRows large = msakit_test::large_rows(14);
    const std::string text = "# STOCKHOLM 1.0\n" +
                             msakit_test::in_blocks(
                                 large, 60,
                                 [](const std::string &name, const std::string &residues) {
                                     return name + "  " + residues + "\n";
                                 },
                                 [](size_t) { return std::string("\n#=GC SS_cons x\n"); }) +
                             "//\n";
    msakit_test::expect_same_rows_on_any_threads(readstockholm, text, large);
}

// Many rows, in blocks whose order mostly holds and sometimes breaks, load the rows they hold.
TEST(Stockholm, ManyRowsLoadWhereverTheBlockOrderBreaks) {
    const msakit_test::GeneratedRows rows = msakit_test::many_rows("ACGUacguN..--", ".");
    const std::string text =
        "# STOCKHOLM 1.0\n" +
        msakit_test::many_rows_in_blocks(
            rows,
            [&rows](size_t row, size_t at, size_t count) {
                return rows.names[row] + "  " + rows.written[row].substr(at, count) + "\n";
            },
            [](size_t) { return std::string("\n#=GC SS_cons x\n"); }) +
        "//\n";
    msakit_test::expect_rows_load(readstockholm, text, rows);
}

}  // namespace
