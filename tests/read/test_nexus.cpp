// readnex: DATA and CHARACTERS blocks, sequential and interleaved, comments, gaps and case;
// every fatal report; the refused counts, ragged rows and texts that end inside the matrix.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "msakit.h"
#include "read/nexus_text.h"
#include "read_fixture.h"
#include "support.h"
#include "wide_paths.h"

namespace {

using msakit_test::run_in_child;

struct Row {
    std::string name;
    std::string seq;
};

// Runs check() on the AVX-512 builds of the scans (where the CPU has them), then on the portable
// ones.
template <class Check>
void on_both_scans(Check check) {
    msakit_test::on_both_paths(msakit::allow_nexus_avx512, "AVX-512 scans where the CPU has them",
                               "portable scans", check);
}

// The rows readnex gives for a file holding text.
std::vector<Row> read_rows(const std::string &text, MSA **keep = nullptr) {
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("in.nex");
    msakit_test::write_file(path, text);
    MSA *msa = MSAinit();
    readnex(path.c_str(), msa);
    std::vector<Row> rows;
    for (int i = 0; i < msa->seqnum; ++i) rows.push_back({msa->name[i], msa->seq[i]});
    if (keep != nullptr) {
        *keep = msa;
    } else {
        MSAdestroy(&msa);
    }
    return rows;
}

std::string nexus(const std::string &dimensions, const std::string &format,
                  const std::string &matrix) {
    return "#NEXUS\nBEGIN DATA;\n" + dimensions + "\n" + format + "\nMATRIX\n" + matrix +
           ";\nEND;\n";
}

const std::string kDims = "DIMENSIONS NTAX=2 NCHAR=8;";
const std::string kFormat = "FORMAT DATATYPE=DNA GAP=-;";

TEST(ReadNexus, SequentialMatrixFillsTheRecord) {
    MSA *msa = nullptr;
    const auto rows = read_rows(nexus(kDims, kFormat, "Alpha ACGT-ACG\nBeta AC_TTACG\n"), &msa);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "alpha");
    EXPECT_EQ(rows[0].seq, "acgt-acg");
    EXPECT_EQ(rows[1].name, "beta");
    EXPECT_EQ(rows[1].seq, "ac-ttacg");
    EXPECT_EQ(msa->seqlen, 8);
    EXPECT_EQ(msa->maxseqnum, 2);
    EXPECT_EQ(msa->maxseqlen, 8);
    EXPECT_EQ(msa->isdist, 0);
    EXPECT_EQ(msa->dist, nullptr);
    EXPECT_STREQ(msa->filename, "");
    // Names have room for 127 characters and a terminator.
    msa->name[0][127] = 'x';
    MSAdestroy(&msa);
}

// Texts that give the same two rows as the sequential matrix above.
TEST(ReadNexus, LayoutsThatGiveTheSameRows) {
    struct Case {
        const char *what;
        std::string text;
    };
    const Case cases[] = {
        {"interleaved", nexus(kDims, kFormat, "alpha ACGT\nbeta AC_T\n\nalpha -ACG\nbeta TACG\n")},
        {"names differing in case",
         nexus(kDims, kFormat, "ALPHA ACGT\nBETA AC_T\nAlpha -ACG\nBeTa TACG\n")},
        {"blanks inside rows", nexus(kDims, kFormat, "alpha A C G T - A C G\nbeta\tAC_T TACG\n")},
        {"residues on the next line",
         nexus(kDims, kFormat, "alpha\nACGT-ACG\nbeta\n\n  AC_TTACG\n")},
        {"comments",
         "#NEXUS [one][two]\nbegin data;\n" + kDims + "[x]\n" + kFormat +
             "\nmatrix\nal[in a name]pha ACGT-[in a row]ACG [end]\nbeta AC_TTACG\n;end;"},
        {"comments do not nest", nexus(kDims, kFormat, "alpha ACGT[x [y] -ACG\nbeta AC_TTACG\n")},
        {"CR LF line ends", nexus(kDims, kFormat, "alpha ACGT-ACG\r\nbeta AC_TTACG\r\n")},
        {"';' right after the last row",
         "#NEXUS\nbegin data; " + kDims + kFormat + " matrix alpha ACGT-ACG\nbeta AC_TTACG;end;"},
        {"characters block", "#NEXUS\nbegin characters;\n" + kDims + kFormat +
                                 "\nmatrix\nalpha ACGT-ACG\nbeta AC_TTACG\n;\nend;"},
        {"dimensions after format", nexus(kFormat, kDims, "alpha ACGT-ACG\nbeta AC_TTACG\n")},
        {"what follows the full matrix is not read",
         nexus(kDims, kFormat, "alpha ACGT-ACG\nbeta AC_TTACG\n") + "\n\xff"},
        {"a byte 255 ends the text",
         nexus(kDims, kFormat, "alpha ACGT-ACG\nbeta AC_TTACG") + "\xff junk ; ]"},
        // Later blocks that repeat a row's lead-in (line end, indent, name, blanks) byte for byte,
        // or nearly: in another case, or with the residues on the next line.
        {"repeated lead-ins, one with its residues on the next line",
         nexus(kDims, "FORMAT INTERLEAVE GAP=-;",
               "  alpha AC\n  beta  AC\n  alpha GT\n  beta  _T\n  alpha -A\n  beta  \nTA\n"
               "  ALPHA CG\n  beta  CG\n")},
        {"a NUL inside a comment is dropped with it",
         "#NEXUS\nbegin data;\n" + kDims + kFormat + "\nmatrix\nalpha ACGT[a" +
             std::string("\0", 1) + "b]-ACG\nbeta AC_TTACG\n;\nend;"},
        {"the last 'end;' stands in a later block",
         nexus(kDims, kFormat, "alpha ACGT-ACG\nbeta AC_TTACG\n") +
             "begin trees; tree t = (alpha,beta); end;\n'end;' [end;]"},
    };
    for (const Case &c : cases) {
        const auto rows = read_rows(c.text);
        ASSERT_EQ(rows.size(), 2u) << c.what;
        EXPECT_EQ(rows[0].name + " " + rows[0].seq, "alpha acgt-acg") << c.what;
        EXPECT_EQ(rows[1].name + " " + rows[1].seq, "beta ac-ttacg") << c.what;
    }
}

// What real NEXUS producers write beyond the plain layout: each text gives exactly these rows.
TEST(ReadNexus, DialectsOfRealProducers) {
    struct Case {
        const char *what;
        std::string text;
        std::vector<std::string> rows;  // "name residues"
    };
    const std::string taxa = "#NEXUS\nBEGIN TAXA;\n  DIMENSIONS NTAX=2;\n  TAXLABELS a b;\nEND;\n";
    const std::vector<std::string> ab = {"a acgt", "b ac-t"};
    const Case cases[] = {
        {"quoted names",
         nexus(kDims, kFormat, "'Homo sapiens 1' ACGT-ACG\n'it''s [not; a=comment, ok]'AC_TTACG\n"),
         {"homo sapiens 1 acgt-acg", "it's [not; a=comment, ok] ac-ttacg"}},
        {"double-quoted names",
         nexus(kDims, kFormat, "\"OTU A\" ACGT-ACG\n\"b\" AC_TTACG\n"),
         {"otu a acgt-acg", "b ac-ttacg"}},
        {"a later block spells blanks as '_'",
         nexus(kDims, kFormat, "'Homo sapiens' ACGT\nb AC_T\n\nHomo_sapiens -ACG\n'b' TACG\n"),
         {"homo sapiens acgt-acg", "b ac-ttacg"}},
        {"keywords inside quoted names",
         "#NEXUS\nbegin taxa; dimensions ntax=2; taxlabels 'begin data;' 'matrix end;'; end;\n"
         "begin characters; dimensions nchar=4; format gap=-; matrix\n"
         "'begin data;' acgt\n'matrix end;' ac-t\n;\nend;",
         {"begin data; acgt", "matrix end; ac-t"}},
        {"a quote its line does not close is an ordinary character",
         nexus(kDims, kFormat, "a' ACGT[x]-ACG\n'b AC_TTACG\n"),
         {"a' acgt-acg", "'b ac-ttacg"}},
        {"ntax from the taxa block",
         taxa + "BEGIN CHARACTERS;\n  DIMENSIONS NCHAR=4;\n  FORMAT GAP=-;\n  MATRIX\n"
                "a ACGT\nb AC-T\n;\nEND;\n",
         ab},
        {"Mesquite's title and link lines",
         "#NEXUS\nBEGIN TAXA;\n\tTITLE Taxa;\n\tDIMENSIONS NTAX=2;\n\tTAXLABELS a b;\nEND;\n"
         "BEGIN CHARACTERS;\n\tTITLE  Character_Matrix;\n\tLINK TAXA = Taxa;\n\tDIMENSIONS "
         "NCHAR=4;\n\tFORMAT DATATYPE = DNA GAP = - MISSING = ?;\nMATRIX\n\ta  ACGT\n\tb  AC-T\n\n;"
         "\n\nEND;\n",
         ab},
        {"endblock",
         "#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format gap=-; matrix\n"
         "a ACGT\nb AC-T\n;\nendblock;\nbegin assumptions; options deftype=unord;",
         ab},
        {"ENDBLOCK in capitals, the file's last word",
         "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=4; FORMAT GAP=-; MATRIX\n"
         "a ACGT\nb AC-T\n;\nENDBLOCK;\n",
         ab},
        {"a taxa block closed by EndBlock",
         "#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=2; TAXLABELS a b; EndBlock;\nBEGIN CHARACTERS;\n"
         "DIMENSIONS NCHAR=4; FORMAT GAP=-; MATRIX\na ACGT\nb AC-T\n;\nEND;\n",
         ab},
        {"carriage returns alone end the lines",
         "#NEXUS\rBEGIN TAXA;\r  DIMENSIONS NTAX=2;\rEND;\rBEGIN CHARACTERS;\r  DIMENSIONS "
         "NCHAR=4;\r  FORMAT GAP=-;\r  MATRIX\ra\rACGT\rb AC-T\r;\rEND;\r",
         ab},
        {"interleave, missing, symbols, charlabels before format, '[!' comments, #nexus",
         "#nexus\n[!Written by a program]\nbegin characters;\ndimensions ntax=2 nchar=4;\n"
         "charlabels one two\nthree four;\nformat datatype=standard symbols=\"0 1 2\" "
         "interleave=yes missing=? gap=-;\nmatrix\na 01\nb 2?\n\na 1-\nb 0 1;\nend;",
         {"a 011-", "b 2?01"}},
        {"residues separated by blanks, ';' ending the last row line",
         taxa + "BEGIN CHARACTERS; DIMENSIONS NCHAR=4; FORMAT GAP=-; MATRIX\n"
                "a     A C  G T\nb     A C - T;\nEND;",
         ab},
        {"sequential rows wrapped over several lines",
         nexus(kDims, kFormat, "'Alpha'\nACGT\n  -A\nCG\nbeta AC_T\nTACG\n"),
         {"alpha acgt-acg", "beta ac-ttacg"}},
        {"wrapped rows with a match character",
         nexus(kDims, "format interleave=no matchchar=.;", "alpha ACGT\n-ACG\nbeta ..T.\n.T.T\n"),
         {"alpha acgt-acg", "beta actt-tct"}},
        {"matchchar, sequential",
         "#NEXUS\nbegin data; dimensions ntax=3 nchar=6; format gap=- matchchar=.;\nmatrix\n"
         "a ACGT-A\nb ..C..G\nc .-..T.\n;\nend;",
         {"a acgt-a", "b acct-g", "c a-gtta"}},
        {"matchchar, interleaved",
         "#NEXUS\nbegin data; dimensions ntax=2 nchar=6; format interleave matchchar=*;\n"
         "matrix\na ACG\nb *T*\n\na TTA\nb **C\n;\nend;",
         {"a acgtta", "b atgttc"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> got;
        for (const Row &r : read_rows(c.text)) got.push_back(r.name + " " + r.seq);
        EXPECT_EQ(got, c.rows) << c.what;
    }
}

// Files that real tools wrote from tests/data/nexus/family.fa: Biopython (plain and with names
// that need quotes), EMBOSS seqret (nexus, nexusnon), readseq -f=17 and squizz -c NEXUS. Each
// gives the family's rows, and the names as the tool wrote them; Biopython reads the same rows
// and names from each file.
TEST(ReadNexus, FilesWrittenByRealTools) {
    const std::string dir = std::string(MSAKIT_TEST_DATA) + "/nexus/";
    std::vector<std::string> family;
    {
        const std::string fasta = msakit_test::read_file(dir + "family.fa");
        size_t at = 0;
        while ((at = fasta.find('>', at)) != std::string::npos) {
            at = fasta.find('\n', at) + 1;
            std::string row;
            while (at < fasta.size() && fasta[at] != '>') {
                if (fasta[at] != '\n')
                    row += static_cast<char>(std::tolower(static_cast<unsigned char>(fasta[at])));
                ++at;
            }
            family.push_back(row);
        }
    }
    ASSERT_EQ(family.size(), 4u);
    const std::string whale = "longnamefortesting_physeter_catodon_sperm_whale";
    const std::vector<std::string> plain = {"myo_hum", "myo_horse", "myo.seal3", whale};
    struct Case {
        const char *file;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"biopython.nex", plain},
        {"biopython_quoted.nex", {"homo sapiens", "it's", "a;b[c]=d,e", "physeter catodon"}},
        {"seqret.nex", {"myo_hum", "myo_horse", "myo.seal3", "longnamefortesting_p"}},
        {"seqret_nexusnon.nex", plain},
        {"readseq.nex", {"myo_hum", "myo_horse", "myo.seal3", "longnamef"}},
        {"squizz.nex", plain},
    };
    for (const Case &c : cases) {
        std::vector<std::string> names;
        std::vector<std::string> rows;
        for (const Row &r : read_rows(msakit_test::read_file(dir + c.file))) {
            names.push_back(r.name);
            rows.push_back(r.seq);
        }
        EXPECT_EQ(names, c.names) << c.file;
        EXPECT_EQ(rows, family) << c.file;
    }
}

// The text is lower-cased eight bytes at a time: names and residues of every length, in mixed
// case and with the bytes around the letters ('@', '[' - 1 ... '`', '{', bytes from 0x80 whose
// low bits are letters; never 0xff, which ends the text), come out as strtolower makes them,
// whatever their place in a word.
TEST(ReadNexus, MixedCaseComesOutLowerCased) {
    const unsigned seed = 12;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string bytes = "AZazMmQq09@\\^`{|}~\xc1\xda\xe1\xfa\x80!";
    auto draw = [&](size_t length) {
        std::string word;
        for (size_t k = 0; k < length; ++k) word += bytes[random() % bytes.size()];
        return word;
    };
    auto lowered = [](std::string word) {
        strtolower(word.data());
        return word;
    };
    for (int trial = 0; trial < 40; ++trial) {
        const size_t columns = 1 + random() % 40;
        const int taxa = 1 + static_cast<int>(random() % 5);
        std::string matrix;
        std::vector<Row> expected;
        for (int r = 0; r < taxa; ++r) {
            // A leading letter keeps the name from reading as a number or a quote.
            const std::string name = "N" + draw(random() % 12) + std::to_string(r);
            const std::string seq = draw(columns);
            matrix += name + std::string(1 + random() % 9, ' ') + seq + "\n";
            expected.push_back({lowered(name), lowered(seq)});
        }
        const std::string dims =
            "DIMENSIONS NTAX=" + std::to_string(taxa) + " NCHAR=" + std::to_string(columns) + ";";
        const auto rows = read_rows(nexus(dims, "FORMAT DATATYPE=PROTEIN;", matrix));
        ASSERT_EQ(rows.size(), expected.size()) << matrix;
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].name, expected[r].name) << matrix;
            EXPECT_EQ(rows[r].seq, expected[r].seq) << matrix;
        }
    }
}

TEST(ReadNexus, GapCharacterAndOrdinaryCharacters) {
    struct Case {
        const char *format;
        const char *matrix;
        const char *row0;
        const char *row1;
    };
    const Case cases[] = {
        {"format gap=?;", "a ac?t_.n1\nb 'x'.\"-?a\n", "ac-t-.n1", "'x'.\"--a"},
        {"format GAP=N;", "a acgtnnN_\nb ??..-12a\n", "acgt----", "??..-12a"},
        // Without a gap declaration a later "gap" in the text supplies the character...
        {"format datatype=dna;", "a acgt?-_x\nb acgtacgt\n;end; begin notes; gap=x;", "acgt?---",
         "acgtacgt"},
        // ... and otherwise only '_' is a gap.
        {"format datatype=dna;", "a acgt?-_x\nb acgtacgt\n", "acgt?--x", "acgtacgt"},
    };
    for (const Case &c : cases) {
        const auto rows = read_rows("#NEXUS\nbegin data; dimensions ntax=2 nchar=8;\n" +
                                    std::string(c.format) + "\nmatrix\n" + c.matrix + "\n;end;");
        ASSERT_EQ(rows.size(), 2u) << c.format;
        EXPECT_EQ(rows[0].seq, c.row0) << c.format << " " << c.matrix;
        EXPECT_EQ(rows[1].seq, c.row1) << c.format << " " << c.matrix;
    }
}

namespace {

// Rows long enough for the 16- and 64-byte steps, written as interleaving writers write them:
// groups of residues of every length from 1 to 20 between single blanks, with a tab, a vertical
// tab, a '_', the declared gap (in both cases) and the match character at every offset of a
// step, in mixed case.
void expect_groups_between_blanks() {
    const std::string residues = "ACGTacgtRYKMswXx";
    std::string expected0;
    std::string expected1;
    std::string line0;
    std::string line1;
    int k = 0;
    for (int group = 1; group <= 20; ++group) {
        for (int g = 0; g < group; ++g, ++k) {
            const char c = residues[static_cast<size_t>(k) % residues.size()];
            expected0 += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            line0 += c;
            // Row 1: a special byte every 23 columns, at a new offset of a step each time.
            const char specials[] = {'\t', '\v', '_', 'n', 'N', '.'};
            if (k % 23 == 7) {
                const char s = specials[static_cast<size_t>(k / 23) % 6];
                if (s == '\t' || s == '\v') {
                    line1 += s;
                    line1 += c;
                    expected1 += expected0.back();
                } else {
                    line1 += s;
                    expected1 += s == '.' ? expected0.back() : '-';
                }
            } else {
                line1 += c;
                expected1 += expected0.back();
            }
        }
        line0 += ' ';
        line1 += ' ';
    }
    const int nchar = k;
    for (const char *format :
         {"format gap=n matchchar=. interleave;", "format gap=n matchchar=.;"}) {
        const std::string text =
            "#NEXUS\nbegin data; dimensions ntax=2 nchar=" + std::to_string(nchar) + ";\n" +
            format + "\nmatrix\n  One  " + line0 + "\n  Two  " + line1 + "\n;\nend;\n";
        const auto rows = read_rows(text);
        ASSERT_EQ(rows.size(), 2u) << format;
        EXPECT_EQ(rows[0].seq, expected0) << format;
        EXPECT_EQ(rows[1].seq, expected1) << format;
    }
}

}  // namespace

TEST(ReadNexus, GroupsBetweenBlanksInLongRows) { on_both_scans(expect_groups_between_blanks); }

namespace {

// A comment, and a quoted name that holds a bracket, at every offset of the comment pass's 32-
// and 64-byte steps through a long text: each is found where it stands.
void expect_comments_and_quotes_at_every_offset() {
    const std::string residues(150, 'a');
    for (size_t at = 0; at <= residues.size(); ++at) {
        const std::string row = residues.substr(0, at) + "[c 'x]" + residues.substr(at);
        const std::string text =
            "#NEXUS\nbegin data; dimensions ntax=2 nchar=150;\nformat;\nmatrix\n"
            "one " +
            row + "\n'[two]' " + residues + "\n;\nend;\n";
        const auto rows = read_rows(text);
        ASSERT_EQ(rows.size(), 2u) << at;
        EXPECT_EQ(rows[0].seq, residues) << at;
        EXPECT_EQ(rows[1].name, "[two]") << at;
        EXPECT_EQ(rows[1].seq, residues) << at;
    }
}

}  // namespace

TEST(ReadNexus, CommentsAndQuotesAtEveryOffsetOfALongText) {
    on_both_scans(expect_comments_and_quotes_at_every_offset);
}

// NCHAR=0: the matrix lists the taxa alone, a name per line (an empty matrix is refused, in
// HostileFilesAreRefused).
TEST(ReadNexus, NoColumnsReadsTheNames) {
    MSA *msa = nullptr;
    const auto rows = read_rows(
        "#NEXUS\nbegin data; dimensions ntax=3 nchar=0; format; matrix\na\n'b c'\nd;\nend;", &msa);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name + rows[1].name + rows[2].name, "ab cd");
    for (const Row &r : rows) EXPECT_EQ(r.seq, "");
    EXPECT_EQ(msa->seqlen, 0);
    MSAdestroy(&msa);
}

// Names are cut at 127 characters; a later block's name is compared in the same cut form.
TEST(ReadNexus, LongNamesAreCut) {
    const std::string name(200, 'n');
    const std::string other = std::string(127, 'n') + "different tail";
    const auto rows =
        read_rows(nexus("dimensions ntax=2 nchar=4;", "format;",
                        name + " ac\nb gt\n" + other.substr(0, 127) + "x gt\nb ac\n"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, std::string(127, 'n'));
    EXPECT_EQ(rows[0].seq, "acgt");
    EXPECT_EQ(rows[1].seq, "gtac");

    // A quoted name is cut the same way, after its doubled quotes are made one.
    const std::string quoted = "'" + std::string(120, 'q') + "''" + std::string(100, 'r') + "'";
    const auto cut = read_rows(nexus("dimensions ntax=2 nchar=4;", "format;",
                                     quoted + " ac\nb gt\n" + quoted + " gt\nb ac\n"));
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].name, std::string(120, 'q') + "'" + std::string(6, 'r'));
    EXPECT_EQ(cut[0].seq, "acgt");
}

struct FatalCase {
    const char *what;
    std::string text;
    std::string err;
};

const std::string kErr666 =
    "\n ERROR666: NEXUS file has an unexpected terminating ';' "
    "\n           (perhaps incorrect NTAX or NCHAR?)         \n";

TEST(ReadNexus, FatalReports) {
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("bad.nex");
    const std::string p = "\"" + path + "\"";
    const std::string two_rows = "alpha ACGT-ACG\nbeta AC_TTACG\n";
    const std::string no_block =
        "\n ERROR333: NEXUS file does not contain a valid data or characters block: "
        "\n           no 'begin data;' or 'begin characters;' \n\n ERROR151: NEXUS file " +
        p + " holds ";
    const auto other_layout = [&](const std::string &declared) {
        return "\n ERROR154: NEXUS file " + p + ": its FORMAT statement declares '" + declared +
               "', a matrix this reader does not read (it reads one character per cell, each row "
               "led by its taxon name) \n\n";
    };
    const std::string no_end =
        "\n ERROR336: NEXUS file does not contain a valid data block: no 'end;' \n\n"
        " ERROR150: NEXUS file " +
        p + ": no 'end;' or 'endblock;' closes the block; its text ends with ";
    const FatalCase cases[] = {
        {"empty file", "", "\n ERROR332: NEXUS file does not contain data \n\n"},
        {"only a comment", "[#NEXUS begin data;]",
         "\n ERROR332: NEXUS file does not contain data \n\n"},
        {"no block", "#NEXUS\nbegin  data;\n" + kDims + kFormat + "matrix\n" + two_rows + ";end;",
         no_block + "'begin  data;' \n\n"},
        {"characters without ';'", "#NEXUS\nbegin characters",
         no_block + "'begin characters' \n\n"},
        {"no begin at all", "#NEXUS\n" + kDims, no_block + "no 'begin' statement \n\n"},
        {"blocks only inside quoted names",
         "#NEXUS\nbegin taxa; taxlabels 'begin data;' 'characters;'; end;\nbegin trees; end;",
         no_block + "'begin taxa;', 'begin trees;' \n\n"},
        {"no format", "#NEXUS\nbegin data;\n" + kDims + "\nmatrix\n" + two_rows + ";end;",
         "\n ERROR334: NEXUS file does not contain a valid 'format' declaration \n\n"},
        {"no dimensions", "#NEXUS\nbegin data;\n" + kFormat + "\nmatrix\n" + two_rows + ";end;",
         "\n ERROR335: NEXUS file does not contain a valid 'dimensions' declaration \n\n"},
        {"no end", "#NEXUS\nbegin data;\n" + kDims + kFormat + "\nmatrix\n" + two_rows + ";",
         no_end + "';' \n\n"},
        {"'end' without its ';'",
         "#NEXUS\nbegin data;\n" + kDims + kFormat + "\nmatrix\n" + two_rows + ";\nEND\n",
         no_end + "'end' \n\n"},
        {"control bytes shown as '?'",
         "#NEXUS\nbegin data;\n" + kDims + kFormat + "\nmatrix\n" + two_rows + ";\nEND\x01\n",
         no_end + "'end?' \n\n"},
        {"'end;' only inside a quoted name",
         "#NEXUS\nbegin data;\n" + kDims + kFormat + "\nmatrix\n'end;' ACGT-ACG\nbeta AC_TTACG;",
         no_end + "'ac_ttacg;' \n\n"},
        // The block's end is looked for after DIMENSIONS only: a TAXA block's 'end;' does not
        // count, nor does one behind a byte 255 or a NUL, which end the text also inside
        // comments (255) and quoted words (both).
        {"only an earlier block has an 'end;'",
         "#NEXUS\nbegin taxa; dimensions ntax=2; end;\nbegin characters; dimensions nchar=8; " +
             kFormat + "\nmatrix\n" + two_rows + ";",
         no_end + "';' \n\n"},
        {"'end;' behind a NUL",
         std::string("#NEXUS\nbegin data;\n") + kDims + kFormat + "\nmatrix\n" + two_rows + ";\n" +
             std::string("\0end;", 5),
         no_end + "';' \n\n"},
        {"'end;' behind a NUL inside a quoted word",
         "#NEXUS\nbegin data;\n" + kDims + kFormat + "\nmatrix\n" + two_rows + ";\n'ab" +
             std::string("\0c' end;", 8),
         no_end + "''ab' \n\n"},
        {"'end;' behind a byte 255 inside a quoted word",
         "#NEXUS\nbegin data;\n" + kDims + kFormat + "\nmatrix\n" + two_rows + ";\n'ab\xff' end;",
         no_end + "''ab' \n\n"},
        {"'end;' behind a byte 255 inside a comment",
         "#NEXUS\nbegin data;\n" + kDims + kFormat + "\nmatrix\n" + two_rows + ";\n[ab\xff] end;",
         no_end + "';' \n\n"},
        {"no ntax", nexus("dimensions ntax=x nchar=8;", kFormat, two_rows),
         "\n ERROR55: NEXUS file does not contain NTAX dimensions \n\n"},
        {"no nchar", nexus("dimensions ntax=2;", kFormat, two_rows),
         "\n ERROR57: NEXUS file does not contain NCHAR dimensions \n\n"},
        {"ntax only in a later block",
         "#NEXUS\nbegin characters; dimensions nchar=8; format; matrix\n" + two_rows +
             ";end;\nbegin characters; dimensions ntax=1 nchar=2; format; matrix a ac;end;",
         "\n ERROR55: NEXUS file does not contain NTAX dimensions \n\n"},
        {"taxa block without ntax",
         "#NEXUS\nbegin taxa; taxlabels a b; end;\nbegin characters; dimensions nchar=8; "
         "format; matrix\n" +
             two_rows + ";end;",
         "\n ERROR55: NEXUS file does not contain NTAX dimensions \n\n"},
        {"no matrix", "#NEXUS\nbegin data;\n" + kDims + kFormat + "\n" + two_rows + ";end;",
         "\n ERROR337: NEXUS file has no \"matrix\" data \n\n"},
        {"second block names another taxon",
         nexus(kDims, kFormat, "alpha ACGT\nBeta AC_T\n\nalpha -ACG\nGamma TACG\n"),
         "\n ERROR336: NEXUS file has a taxon name problem: \n"
         "\n           'beta' from first block vs. 'gamma' from block 1 \n\n"
         " ERROR152: NEXUS file " +
             p +
             ": a later block of the interleaved matrix names sequence 2 'gamma' where the first "
             "block names it 'beta'; every block lists the taxa in the first block's order \n\n"},
        // The first block's "'N" is a plain name (its quote closes on no line); the same bytes
        // open a quoted name where a later line closes the quote.
        {"a later block closes the quote the first block left open",
         nexus("DIMENSIONS NTAX=1 NCHAR=11;", "FORMAT INTERLEAVE GAP=-;",
               "'N 0'' ACGT\n'N 0' TTTT\n"),
         "\n ERROR336: NEXUS file has a taxon name problem: \n"
         "\n           ''n' from first block vs. 'n 0' from block 1 \n\n"
         " ERROR152: NEXUS file " +
             p +
             ": a later block of the interleaved matrix names sequence 1 'n 0' where the first "
             "block names it ''n'; every block lists the taxa in the first block's order \n\n"},
        {"match character in the first row",
         nexus(kDims, "format matchchar=.;", "alpha AC.T-ACG\nbeta ........\n"),
         "\n ERROR153: NEXUS file " + p +
             ": sequence 1 holds the match character '.' in column 3, where the first sequence "
             "has no residue to stand for \n\n"},
        {"match character past the first row's residues",
         nexus(kDims, "format matchchar=.;", "alpha AC\nbeta ...\n"),
         "\n ERROR153: NEXUS file " + p +
             ": sequence 2 holds the match character '.' in column 3, where the first sequence "
             "has no residue to stand for \n\n"},
        {"transposed matrix", nexus(kDims, "format transpose;", "alpha AC\nbeta GT\n"),
         other_layout("transpose")},
        {"tokens", nexus(kDims, "format datatype=standard tokens;", two_rows),
         other_layout("tokens")},
        {"rows without names", nexus(kDims, "FORMAT NOLABELS;", "ACGT-ACG\nAC_TTACG\n"),
         other_layout("nolabels")},
        {"continuous data", nexus(kDims, "format datatype = continuous;", two_rows),
         other_layout("datatype=continuous")},
        {"row short in the last block",
         nexus(kDims, kFormat, "alpha ACGT\nbeta AC_T\n\nalpha -ACG\nbeta TAC\n"), kErr666},
        {"fewer rows than ntax", nexus("dimensions ntax=3 nchar=8;", kFormat, two_rows), kErr666},
        {"';' behind a row's lead-in repeated from the block before",
         nexus(kDims, "FORMAT INTERLEAVE GAP=-;", "alpha ACGT\nbeta AC_T\nalpha -ACG\nbeta ;\n"),
         kErr666},
        {"';' inside a name", nexus(kDims, kFormat, "alpha ACGT-ACG\nbe;ta AC_TTACG\n"), kErr666},
        {"text ends inside the matrix",
         "#NEXUS\nbegin data;" + kDims + kFormat + "matrix\nalpha ACGT-ACG\nbeta AC_T end;",
         kErr666},
        {"';' declared as the gap character",
         nexus(kDims, "format gap=;", "alpha ACGT-ACG\nbeta AC_TTAC;"), kErr666},
        {"a comment never closed drops the rest",
         "#NEXUS\nbegin data;" + kDims + kFormat + "end; matrix\nalpha ACGT-ACG\nbeta AC_T[TACG;",
         kErr666},
        {"text ends before the last row",
         "#NEXUS\nbegin data;" + kDims + kFormat + "end; matrix\nalpha ACGT-ACG\n", kErr666},
    };
    for (const FatalCase &c : cases) {
        msakit_test::write_file(path, c.text);
        const auto r = run_in_child([&] { readnex(path.c_str(), MSAinit()); });
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    }
}

// Rows whose length differs from nchar once the matrix is read, and counts refused before any
// storage is made. A row line with more residues than the row needs is refused instead of
// handing the surplus to the next row as its name.
TEST(ReadNexus, RaggedRowsAndRefusedCounts) {
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("in.nex");
    const std::string p = "\"" + path + "\"";
    const std::string many_residues =
        nexus("dimensions ntax=1000 nchar=1000000;", "format;", "a c\n");
    const std::string many_taxa = nexus("dimensions ntax=2000000000 nchar=0;", "format;", "");
    const FatalCase cases[] = {
        {"first row short",
         nexus(kDims, kFormat, "alpha ACGT\nbeta AC_T\n\nalpha ACG\nbeta TACG\n"),
         "\n ERROR80: file " + p + ": sequence 1 has 7 characters, expected 8 \n\n"},
        {"row line too long", nexus(kDims, kFormat, "alpha ACGT-ACGTA\nbeta AC_TTACG\n"),
         "\n ERROR80: file " + p + ": sequence 1 has 10 characters, expected 8 \n\n"},
        {"surplus before the final ';'", nexus(kDims, kFormat, "alpha ACGT-ACG\nbeta AC_TTACG T"),
         "\n ERROR80: file " + p + ": sequence 2 has 9 characters, expected 8 \n\n"},
        {"no taxa", nexus("dimensions ntax=0 nchar=8;", kFormat, ""),
         "\n ERROR85: NEXUS file " + p +
             " declares NTAX=0 and NCHAR=8, expected NTAX of 1 or more and NCHAR of 0 or more "
             "\n\n"},
        {"negative nchar", nexus("dimensions ntax=2 nchar=-1;", kFormat, ""),
         "\n ERROR85: NEXUS file " + p +
             " declares NTAX=2 and NCHAR=-1, expected NTAX of 1 or more and NCHAR of 0 or more "
             "\n\n"},
        {"more residues than characters", many_residues,
         "\n ERROR86: NEXUS file " + p + " declares NTAX=1000 and NCHAR=1000000, more than its " +
             std::to_string(many_residues.size()) + " characters of text can hold \n\n"},
        {"more taxa than characters", many_taxa,
         "\n ERROR86: NEXUS file " + p + " declares NTAX=2000000000 and NCHAR=0, more than its " +
             std::to_string(many_taxa.size()) + " characters of text can hold \n\n"},
    };
    for (const FatalCase &c : cases) {
        msakit_test::write_file(path, c.text);
        const auto r = run_in_child([&] { readnex(path.c_str(), MSAinit()); });
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// Declared counts past an int, empty matrices and matrices too small for NTAX are refused
// before storage is sized from them; '+' and leading zeros are read as strtol reads them.
TEST(ReadNexus, HostileFilesAreRefused) {
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("in.nex");
    const std::string p = "\"" + path + "\"";
    const std::string ends_after =
        kErr666 + "\n ERROR142: NEXUS file " + p + ": its matrix ends after ";
    const std::string too_large = "\n ERROR141: NEXUS file " + p + ": ";
    const std::string fit = ", expected a whole number from 0 to 2147483647 \n\n";
    std::string few_names = "#NEXUS\nbegin data; dimensions ntax=100000 nchar=0; format;\nmatrix\n";
    for (int i = 0; i < 1000; ++i) few_names += "t" + std::to_string(i) + "\n";
    few_names += std::string(100000, '\n') + ";\nend;\n";  // the text could hold 100000 names
    struct HostileCase {
        const char *what;
        std::string text;
        std::string err;
        int number;
    };
    const HostileCase cases[] = {
        {"empty matrix, no columns", nexus("dimensions ntax=3 nchar=0;", "format;", ""),
         ends_after + "0 taxa, expected the 3 that NTAX declares \n\n", 666},
        {"fewer names than NTAX, no columns",
         nexus("dimensions ntax=3 nchar=0;", "format;", "a\nb\n"),
         ends_after + "2 taxa, expected the 3 that NTAX declares \n\n", 666},
        {"a residue behind a name, no columns",
         nexus("dimensions ntax=2 nchar=0;", "format;", "a\nb c\n"),
         "\n ERROR80: file " + p + ": sequence 2 has 1 characters, expected 0 \n\n", 80},
        {"fewer rows than NTAX", nexus("dimensions ntax=3 nchar=4;", "format;", "a acgt\n"),
         kErr666, 666},
        {"NTAX wraps to 2",
         nexus("dimensions ntax=4294967298 nchar=4;", "format;", "a acgt\nb acgt\n"),
         too_large + "NTAX in the DIMENSIONS statement is 4294967298" + fit, 141},
        {"NCHAR wraps to 4",
         nexus("dimensions ntax=2 nchar=4294967300;", "format;", "a acgt\nb acgt\n"),
         too_large + "NCHAR in the DIMENSIONS statement is 4294967300" + fit, 141},
        {"a negative NTAX past an int",
         nexus("dimensions ntax=-4294967298 nchar=4;", "format;", "a acgt\n"),
         too_large + "NTAX in the DIMENSIONS statement is -4294967298" + fit, 141},
        {"NTAX of the TAXA block past an int",
         "#NEXUS\nbegin taxa; dimensions ntax=99999999999999999999; end;\nbegin characters; "
         "dimensions nchar=4; format; matrix\na acgt\n;\nend;\n",
         too_large + "NTAX in the TAXA block's DIMENSIONS statement is 99999999999999999999" + fit,
         141},
        {"NTAX far beyond the words of the matrix", few_names,
         "\n ERROR143: NEXUS file " + p +
             ": its matrix holds 1002 words, fewer than the 100000 "
             "taxa that NTAX declares (each row begins with its name) \n\n",
         143},
    };
    for (const HostileCase &c : cases) {
        msakit_test::write_file(path, c.text);
        const auto r = run_in_child([&] { readnex(path.c_str(), MSAinit()); });
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        SCOPED_TRACE(c.what);
        msakit_test::expect_checked_refusal("nexus", c.text, path, c.err, c.number);
    }
    const auto plus =
        read_rows(nexus("dimensions ntax=+2 nchar=0004;", "format;", "a acgt\nb acgt\n"));
    ASSERT_EQ(plus.size(), 2u);
    EXPECT_EQ(plus[1].seq, "acgt");
}

TEST(ReadNexus, FileAndMemoryFailures) {
    const auto missing = run_in_child([] { readnex("/nonexistent/in.nex", MSAinit()); });
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err,
              "\n ERROR: No such file or directory\n"
              "\n ERROR15: file \"/nonexistent/in.nex\" not found. \n\n");

    if (msakit_test::built_with_asan())
        GTEST_SKIP() << "address-space limits need a build without ASan";
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("big.nex");
    msakit_test::write_file(path, "#NEXUS\n" + std::string(64u << 20, ' '));
    const auto r = run_in_child([&] {
        const rlimit limit{48u << 20, 48u << 20};
        setrlimit(RLIMIT_AS, &limit);
        readnex(path.c_str(), MSAinit());
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "\n ERROR: Cannot allocate memory\n"
              "\n ERROR74: could not allocate memory in for filestr in function readnex(). \n\n");
}

// Random files of known rows in every layout the reader takes: sequential (rows over several
// lines) and interleaved, blanks and tabs between residue groups, comments inside rows and
// between lines, quoted names (blanks, doubled quotes), CR LF, keywords in mixed case, the gap
// written '-', '_' or as declared (in either case), the match character, long runs of residues
// (the 16-byte steps) and rows shorter than a step. Each file gives exactly the expected rows.
TEST(ReadNexus, RandomLayoutsGiveTheExpectedRows) {
    const unsigned seed = 2026;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    auto coin = [&] { return random() % 2 == 0; };
    auto any_case = [&](std::string word) {
        for (char &c : word)
            if (coin()) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return word;
    };
    auto lowered = [](std::string word) {
        for (char &c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return word;
    };
    // Residues as written; none is a blank, a quote, a bracket, ';', '_', '-', '.', or 'n'/'N'
    // (one of the declared gaps), so each stands for itself.
    const std::string residues = "ACGTacgtRYKMSWrykmsw?*Xx0123456789\x80\xc3\xa9~{|}@";
    const char gaps[] = {'-', '?', 'n'};
    for (int trial = 0; trial < 300; ++trial) {
        const int taxa = 1 + static_cast<int>(pick(6));
        const int columns = 1 + static_cast<int>(pick(trial % 3 == 0 ? 400 : 70));
        const char gap = gaps[pick(3)];
        const bool match = coin();
        const bool interleave = coin();
        const std::string eol = coin() ? "\r\n" : "\n";
        // The rows as readnex gives them, and their names (written and as stored).
        std::vector<Row> expected;
        std::vector<std::string> written_names;
        for (int r = 0; r < taxa; ++r) {
            std::string seq;
            for (int k = 0; k < columns; ++k) {
                if (pick(5) == 0) {
                    seq += '-';
                    continue;
                }
                char c = residues[pick(residues.size())];
                if (c == gap || (gap == 'n' && c == 'N')) c = 'A';
                seq += c;
            }
            std::string name;
            std::string stored;
            switch (pick(3)) {
                case 0:
                    name = "Taxon_" + std::to_string(r);
                    stored = lowered(name);
                    break;
                case 1:
                    name = "'Mixed Name " + std::to_string(r) + "'";
                    stored = "mixed name " + std::to_string(r);
                    break;
                default:
                    name = "'it''s " + std::to_string(r) + "'";
                    stored = "it's " + std::to_string(r);
                    break;
            }
            written_names.push_back(name);
            expected.push_back({stored, lowered(seq)});
        }
        // The text of one residue of row r, column k: a gap in one of its spellings, the match
        // character where the first row has the same residue, else the residue in any case.
        auto residue_text = [&](int r, int k) {
            const char c = expected[static_cast<size_t>(r)].seq[static_cast<size_t>(k)];
            if (c == '-') {
                const char spellings[] = {'_', gap, static_cast<char>(std::toupper(gap)), '-'};
                const char spelled = spellings[pick(4)];
                // '-' is a gap only when declared so; it is then also stored as '-'.
                return std::string(1, spelled == '-' ? (gap == '-' ? '-' : '_') : spelled);
            }
            if (match && r > 0 && expected[0].seq[static_cast<size_t>(k)] == c && pick(3) == 0)
                return std::string(1, '.');
            return any_case(std::string(1, c));
        };
        // Residues [from, to) of row r, with blanks, tabs and comments between some of them.
        auto residue_run = [&](int r, int from, int to) {
            std::string run;
            for (int k = from; k < to; ++k) {
                run += residue_text(r, k);
                const size_t extra = pick(40);
                if (extra == 0) run += ' ';
                if (extra == 1) run += "\t ";
                if (extra == 2) run += "[a comment; with 'quotes']";
            }
            return run;
        };
        std::string matrix;
        if (interleave) {
            // Each row's lead-in (indent, name as spelled, blanks behind it): drawn anew for every
            // line, or, as writers do, kept from block to block, but for a few lines that change
            // it or break the line right behind it.
            const bool steady = coin();
            auto draw_lead = [&](int r) {
                std::string name = written_names[static_cast<size_t>(r)];
                if (name[0] != '\'') name = any_case(name);
                return std::string(pick(4), ' ') + name + std::string(1 + pick(3), ' ');
            };
            std::vector<std::string> leads;
            for (int r = 0; r < taxa; ++r) leads.push_back(draw_lead(r));
            int from = 0;
            for (int block = 0; from < columns; ++block) {
                const int width = 1 + static_cast<int>(pick(block % 2 == 0 ? 90 : 20));
                const int to = std::min(columns, from + width);
                for (int r = 0; r < taxa; ++r) {
                    const size_t change = pick(6);
                    std::string lead = leads[static_cast<size_t>(r)];
                    if (!steady || change == 0) lead = draw_lead(r);
                    if (steady && change == 1) lead += eol + std::string(pick(3), ' ');
                    matrix += lead + residue_run(r, from, to) + eol;
                }
                if (coin()) matrix += eol;
                if (pick(4) == 0) matrix += "[between" + eol + "blocks]" + eol;
                from = to;
            }
        } else {
            for (int r = 0; r < taxa; ++r) {
                matrix += written_names[static_cast<size_t>(r)] + ' ';
                int from = 0;
                while (from < columns) {
                    const int to = std::min(columns, from + 1 + static_cast<int>(pick(120)));
                    matrix += residue_run(r, from, to) + eol;
                    from = to;
                }
            }
        }
        std::string format = any_case("format datatype=dna") + " " + any_case("gap") + "=" +
                             std::string(1, coin() ? static_cast<char>(std::toupper(gap)) : gap);
        if (match) format += " " + any_case("matchchar") + "=.";
        if (interleave) format += " " + any_case(coin() ? "interleave" : "interleave=yes");
        const std::string text =
            "#NEXUS" + eol + "[begin data; a comment]" + eol + any_case("begin data") + ";" + eol +
            any_case("dimensions ntax") + "=" + std::to_string(taxa) + " " + any_case("nchar") +
            "=" + std::to_string(columns) + ";" + eol + format + ";" + eol + any_case("matrix") +
            eol + matrix + ";" + eol + any_case("end") + ";" + eol;
        SCOPED_TRACE("trial " + std::to_string(trial) + "\n" + text);
        const auto rows = read_rows(text);
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].name, expected[r].name);
            ASSERT_EQ(rows[r].seq, expected[r].seq);
        }
    }
}

}  // namespace

namespace {

// What reading a NEXUS file gives: its status, report, names and rows.
std::string nexus_reading(const std::string &path) {
    MSA *msa = nullptr;
    msakit_error err = MSAKIT_ERROR_INIT;
    std::string seen = std::to_string(msakit_read_path(path.c_str(), "nexus", &msa, nullptr, &err));
    if (err.text != nullptr) seen += err.text;
    msakit_error_clear(&err);
    for (int i = 0; msa != nullptr && i < msa->seqnum; ++i)
        seen += std::string("\n") + msa->name[i] + " " + msa->seq[i];
    MSAdestroy(&msa);
    return seen;
}

}  // namespace

// Real NEXUS files (the examples, and the other projects' files when they are beside the
// checkout) and a long interleaved one read alike through the portable and the AVX-512 scans.
TEST(ReadNexus, PortableScansReadFilesAsTheWideOnes) {
    std::vector<std::string> paths;
    const std::filesystem::path examples = std::filesystem::path(MSAKIT_SOURCE_DIR) / "examples";
    std::vector<std::filesystem::path> folders{examples};
    if (!msakit_test::external_data_dir().empty())
        folders.emplace_back(msakit_test::external_data_dir());
    for (const auto &folder : folders)
        for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".nex" || extension == ".nexus"))
                paths.push_back(entry.path().string());
        }
    msakit_test::ScratchDir dir;
    std::mt19937 rng(msakit_test::random_seed("PortableScansReadFilesAsTheWideOnes"));
    std::string text =
        "#NEXUS\nbegin data; dimensions ntax=3 nchar=3000;\n"
        "format datatype=dna gap=- missing=? matchchar=. interleave;\nmatrix\n";
    // Residues, gaps, missing and match characters, blanks, tabs and comments, 300 residues a
    // row in each of ten blocks (no match character in the first row, which has none to match).
    const std::vector<std::string> tokens = {"A", "C", "G", "T", "a", "c", "g",  "t",  "-",
                                             "?", "N", "R", "_", ".", " ", "\t", "[c]"};
    for (int block = 0; block < 10; ++block) {
        for (const char *name : {"one", "'two 2'", "three"}) {
            std::string line;
            for (int residues = 0; residues < 300;) {
                const std::string &token = tokens[rng() % tokens.size()];
                if (token == "." && name[0] == 'o') continue;
                line += token;
                if (token != " " && token != "\t" && token != "[c]") ++residues;
            }
            text += std::string(name) + " " + line + "\n";
        }
        text += "\n";
    }
    text += ";\nend;\n";
    const std::string generated = dir.file("long.nex");
    msakit_test::write_file(generated, text);
    paths.push_back(generated);
    ASSERT_GE(paths.size(), 4u);
    EXPECT_EQ(nexus_reading(generated).substr(0, 2), "0\n");  // it loads
    for (const std::string &path : paths) {
        const std::string wide = nexus_reading(path);
        const msakit_test::WidePath portable(msakit::allow_nexus_avx512, false);
        EXPECT_EQ(nexus_reading(path), wide) << path;
    }
}
