// The producer matrix: small invented families, aligned or written by each real tool in each
// of its formats that we read, must load with the names and rows Biopython reads from the same
// file (or from a sibling file of the same run where Biopython cannot read the format), or be
// refused when the file itself is broken. Fast tools run live; PRANK and T-Coffee are slow, so
// their outputs are checked in under tests/data/producers/. Each file prints a tally line
// (tests/interop/tally.sh adds them up).
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>

#include "interop_test.h"

namespace {

using namespace msakit_interop;

const char *const kAmino = "ACDEFGHIKLMNPQRSTVWY";

std::vector<std::string> numbered(const std::string &prefix, int count) {
    std::vector<std::string> names;
    for (int n = 1; n <= count; ++n) names.push_back(prefix + std::to_string(n));
    return names;
}

// Twelve names alike in their first 15 characters (CLUSTAL writers cut names there, PHYLIP
// writers at ten), and names with blanks and punctuation that some producers keep.
std::vector<std::string> bacillus_names() {
    std::vector<std::string> names;
    for (const char strain : std::string("ABCD")) {
        for (int n = 1; n <= 3; ++n)
            names.push_back("Bacillus_subtilis_" + std::string(1, strain) + std::to_string(n));
    }
    return names;
}

const std::vector<Kin> &families() {
    static const std::vector<Kin> all = {
        {"dna", 101, "ACGT", 140, numbered("dna", 8), "DNA"},
        {"prot", 202, kAmino, 160, numbered("prot", 6), "protein"},
        {"bacillus", 303, "ACGT", 110, bacillus_names(), "DNA"},
        {"punct",
         404,
         kAmino,
         70,
         {"Homo sapiens 1", "Pan-troglodytes.2", "sp|P69905|HBA_HUMAN", "E.coli_K-12", "seq-5.1/a",
          "gene(6)"},
         "protein"},
    };
    return all;
}

// A family's files in the scratch folder: its sequences and MAFFT's alignment of them, the
// input of the tools that convert rather than align.
struct Inputs {
    const Kin &kin;
    std::string sequences, aligned;
    std::string out(const std::string &producer, const std::string &extension) const {
        return fs::path(sequences).parent_path() / (kin.label + "." + producer + "." + extension);
    }
};

class Producers : public Interop {
protected:
    // The program's path, or "" after noting the Debian package that brings it.
    std::string tool(const std::string &program, const std::string &package) {
        const std::string found = program == "dnadist" || program == "protdist"
                                      ? phylip_program(program)
                                      : find_program(program);
        if (found.empty()) missing += " " + program + " (Debian package " + package + ")";
        return found;
    }

    // Writes stdout of a run to `path`.
    void to_file(const std::string &path, const std::vector<std::string> &argv,
                 const std::string &stdin_text = "") {
        msakit_test::write_file(path, ok(argv, stdin_text));
    }

    Inputs inputs(const Kin &kin, const std::string &mafft) {
        Inputs in{kin, file(kin.label + ".fa"), file(kin.label + ".mafft.fa")};
        msakit_test::write_file(in.sequences,
                                family_fasta(kin.seed, kin.alphabet, kin.length, kin.names));
        to_file(in.aligned, {mafft, "--quiet", in.sequences});
        return in;
    }

    // Runs one producer over every family and judges its files.
    void check(const std::string &producer,
               const std::function<std::vector<Made>(const Inputs &)> &make) {
        const std::string mafft = tool("mafft", "mafft");
        if (!missing.empty()) GTEST_SKIP() << "not found:" << missing;
        std::vector<Made> made;
        for (const Kin &kin : families()) {
            SCOPED_TRACE(kin.label + " seed " + std::to_string(kin.seed));
            for (Made &m : make(inputs(kin, mafft))) {
                if (fs::exists(m.path)) made.push_back(std::move(m));
            }
        }
        ASSERT_FALSE(made.empty());
        keep(made);
        judge(*this, made).print_summary(producer);
    }

    // With MSAKIT_INTEROP_KEEP=FOLDER, the files are also copied there to be looked at.
    static void keep(const std::vector<Made> &made) {
        const char *folder = std::getenv("MSAKIT_INTEROP_KEEP");
        if (!folder || !*folder) return;
        fs::create_directories(folder);
        for (const Made &m : made) {
            fs::copy_file(m.path, fs::path(folder) / fs::path(m.path).filename(),
                          fs::copy_options::overwrite_existing);
        }
    }

    std::string missing;
};

// One output format of a producer: its option, the kind of file for our readers, Biopython's
// format name for it and the file name's extension.
struct Output {
    std::string option, kind, biopython, extension;
};

// Writes each output of `in` with `write(output, path)` and lists the files.
std::vector<Made> each_output(
    const Inputs &in, const std::string &producer, const std::string &option_prefix,
    const std::vector<Output> &outputs,
    const std::function<void(const Output &, const std::string &)> &write) {
    std::vector<Made> made;
    for (const Output &output : outputs) {
        const std::string path = in.out(producer, output.extension);
        write(output, path);
        made.push_back(
            {producer, option_prefix + output.option, output.kind, path, output.biopython});
    }
    return made;
}

// The rows of an aligned FASTA file, in order.
std::vector<Row> fasta_rows(const std::string &path) {
    std::vector<Row> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '>') {
            rows.push_back({line.substr(1), ""});
        } else if (!rows.empty()) {
            rows.back().text += line;
        }
    }
    return rows;
}

TEST_F(Producers, ClustalOmega) {
    const std::string clustalo = tool("clustalo", "clustalo");
    check("clustalo", [&](const Inputs &in) {
        // --resno adds residue counts to CLUSTAL lines; --wrap=10000 puts each PHYLIP row on
        // one line.
        std::vector<Made> made =
            each_output(in, "clustalo", "--outfmt=",
                        {{"clu", "clustal", "clustal", "aln"},
                         {"clu --resno", "clustal", "clustal", "resno.aln"},
                         {"fa", "a2m", "fasta", "fa"},
                         {"phy", "phylip", "phylip", "phy"},
                         {"phy --wrap=10000", "phylip", "phylip", "wide.phy"},
                         {"st", "stockholm", "stockholm", "sto"},
                         {"msf", "msf", "msf", "msf"}},
                        [&](const Output &output, const std::string &path) {
                            std::vector<std::string> argv = {
                                clustalo, "-i", in.sequences, "-o", path, "--force", "--threads=1"};
                            std::istringstream words(output.option);
                            std::string format;
                            words >> format;
                            argv.push_back("--outfmt=" + format);
                            for (std::string word; words >> word;) argv.push_back(word);
                            ok(argv);
                        });
        const std::string matrix = in.out("clustalo", "dist");
        ok({clustalo, "-i", in.sequences, "-o", in.out("clustalo", "unused.fa"),
            "--distmat-out=" + matrix, "--full", "--force", "--threads=1"});
        made.push_back({"clustalo", "--distmat-out --full", "dist", matrix, "dist"});
        return made;
    });
}

TEST_F(Producers, Mafft) {
    const std::string mafft = tool("mafft", "mafft");
    check("mafft", [&](const Inputs &in) {
        std::vector<Made> made =
            each_output(in, "mafft", "",
                        {{"--clustalout", "clustal", "clustal", "aln"},
                         {"--phylipout", "phylip", "phylip", "phy"}},
                        [&](const Output &output, const std::string &path) {
                            to_file(path, {mafft, "--quiet", output.option, in.sequences});
                        });
        made.push_back({"mafft", "(default)", "a2m", in.aligned, "fasta"});
        return made;
    });
}

// MUSCLE 5 writes aligned FASTA only.
TEST_F(Producers, Muscle) {
    const std::string muscle = tool("muscle", "muscle");
    check("muscle", [&](const Inputs &in) {
        return each_output(
            in, "muscle", "", {{"-align -output", "a2m", "fasta", "afa"}},
            [&](const Output &, const std::string &path) {
                ok({muscle, "-align", in.sequences, "-output", path, "-threads", "1"});
            });
    });
}

TEST_F(Producers, Kalign) {
    const std::string kalign = tool("kalign", "kalign");
    check("kalign", [&](const Inputs &in) {
        std::vector<Made> made = each_output(
            in, "kalign", "--format ",
            {{"fasta", "a2m", "fasta", "fasta"},
             {"clu", "clustal", "clustal", "clu"},
             {"msf", "msf", "msf", "msf"}},
            [&](const Output &output, const std::string &path) {
                ok({kalign, "-i", in.sequences, "-o", path, "--format", output.option, "-n", "1"});
            });
        // Kalign 3.3 declares the first sequence's unaligned length as the MSF length: the
        // file is broken whenever that row has a gap.
        const std::vector<Row> aligned = fasta_rows(in.out("kalign", "fasta"));
        if (!aligned.empty() && aligned[0].text.find('-') != std::string::npos)
            made.back().broken = "MSF: length is the first row's residue count";
        // Kalign keeps a name's blanks in its CLUSTAL lines, where a blank ends the name.
        for (const std::string &name : in.kin.names) {
            if (name.find(' ') != std::string::npos) made[1].broken = "a name with a blank";
        }
        return made;
    });
}

TEST_F(Producers, Probcons) {
    const std::string probcons = tool("probcons", "probcons");
    check("probcons", [&](const Inputs &in) {
        return each_output(
            in, "probcons", "",
            {{"(default)", "a2m", "fasta", "fa"}, {"-clustalw", "clustal", "clustal", "aln"}},
            [&](const Output &output, const std::string &path) {
                std::vector<std::string> argv = {probcons, in.sequences};
                if (output.option != "(default)") argv.insert(argv.begin() + 1, output.option);
                to_file(path, argv);
            });
    });
}

// hmmbuild on MAFFT's alignment, then hmmalign of the sequences in each output format we
// read. Dotless A2M (rows of unequal length) is judged against the aligned FASTA of the same
// run, which Biopython reads.
TEST_F(Producers, Hmmer) {
    const std::string hmmbuild = tool("hmmbuild", "hmmer"), hmmalign = tool("hmmalign", "hmmer");
    check("hmmer", [&](const Inputs &in) {
        const std::string hmm = in.out("hmmer", "hmm");
        ok({hmmbuild, in.kin.dna() ? "--dna" : "--amino", "-n", in.kin.label, hmm, in.aligned});
        std::vector<Made> made = each_output(
            in, "hmmer", "--outformat ",
            {{"afa", "a2m", "fasta", "afa"},
             {"A2M", "a2m", "fasta", "a2m"},
             {"Stockholm", "stockholm", "stockholm", "sto"},
             {"Pfam", "stockholm", "stockholm", "pfam"},
             {"PHYLIP", "phylip", "phylip", "phy"},
             {"PHYLIPS", "phylip", "phylip-sequential", "phys"},
             {"Clustal", "clustal", "clustal", "aln"}},
            [&](const Output &output, const std::string &path) {
                to_file(path, {hmmalign, "--outformat", output.option, hmm, in.sequences});
            });
        made[1].reference = made[0].path;
        return made;
    });
}

TEST_F(Producers, EmbossSeqret) {
    const std::string seqret = tool("seqret", "emboss");
    check("seqret", [&](const Inputs &in) {
        return each_output(in, "seqret", "-osformat2 ",
                           {{"clustal", "clustal", "clustal", "aln"},
                            {"phylip", "phylip", "phylip", "phy"},
                            {"phylipnon", "phylip", "phylip-sequential", "phylipnon"},
                            {"phylip3", "phylip", "phylip-sequential", "phylip3"},
                            {"nexus", "nexus", "nexus", "nex"},
                            {"nexusnon", "nexus", "nexus", "nexusnon"},
                            {"msf", "msf", "msf", "msf"},
                            {"fasta", "a2m", "fasta", "fa"}},
                           [&](const Output &output, const std::string &path) {
                               ok({seqret, "-sequence", in.aligned, "-outseq", path, "-osformat2",
                                   output.option, "-auto"});
                           });
    });
}

TEST_F(Producers, Squizz) {
    const std::string squizz = tool("squizz", "squizz");
    check("squizz", [&](const Inputs &in) {
        std::vector<Made> made =
            each_output(in, "squizz", "-c ",
                        {{"CLUSTAL", "clustal", "clustal", "aln"},
                         {"PHYLIPI", "phylip", "phylip", "phy"},
                         {"PHYLIPS", "phylip", "phylip-sequential", "phys"},
                         {"MSF", "msf", "msf", "msf"},
                         {"NEXUS", "nexus", "nexus", "nex"},
                         {"STOCKHOLM", "stockholm", "stockholm", "sto"},
                         {"FASTA", "a2m", "fasta", "fa"}},
                        [&](const Output &output, const std::string &path) {
                            to_file(path, {squizz, "-c", output.option, in.aligned});
                        });
        // Biopython refuses squizz's NEXUS 'datatype=nucleic': its FASTA of the same names
        // and rows is the reference (not for the names that NEXUS would need quoted).
        if (in.kin.label != "punct") {
            made[4].reference = made[6].path;
            made[4].reference_format = "fasta";
        }
        return made;
    });
}

TEST_F(Producers, Readseq) {
    const std::string readseq = tool("readseq", "readseq");
    check("readseq", [&](const Inputs &in) {
        return each_output(in, "readseq", "-f=",
                           {{"8", "a2m", "fasta", "fa"},
                            {"11", "phylip", "phylip-sequential", "phylip3"},
                            {"12", "phylip", "phylip", "phy"},
                            {"15", "msf", "msf", "msf"},
                            {"17", "nexus", "nexus", "nex"}},
                           [&](const Output &output, const std::string &path) {
                               ok({readseq, "-a", "-f=" + output.option, in.aligned, "-o=" + path});
                           });
    });
}

// IQ-TREE writes the alignment it read (one line per row in PHYLIP) and stops.
TEST_F(Producers, IqTree) {
    const std::string iqtree = tool("iqtree2", "iqtree");
    check("iqtree", [&](const Inputs &in) {
        return each_output(in, "iqtree", "--out-aln --out-format ",
                           {{"phylip", "phylip", "phylip-relaxed", "phy"},
                            {"fasta", "a2m", "fasta", "fa"},
                            {"nexus", "nexus", "nexus", "nex"}},
                           [&](const Output &output, const std::string &path) {
                               std::vector<std::string> argv = {iqtree, "-s", in.aligned};
                               argv.insert(argv.end(), {"--out-aln", path, "--prefix",
                                                        path + ".run", "-quiet", "-redo"});
                               if (output.option != "phylip")
                                   argv.insert(argv.end(), {"--out-format", output.option});
                               ok(argv);
                           });
    });
}

// AlignIO.write of MAFFT's alignment, all formats by one interpreter; a format that cannot
// hold the names (strict PHYLIP with names alike in their first ten characters) writes no
// file.
TEST_F(Producers, Biopython) {
    check("biopython", [&](const Inputs &in) {
        std::vector<std::string> argv = {python,     script,  "write",
                                         in.aligned, "fasta", in.kin.molecule};
        std::vector<Made> made =
            each_output(in, "biopython", "",
                        {{"clustal", "clustal", "clustal", "aln"},
                         {"phylip", "phylip", "phylip", "phy"},
                         {"phylip-sequential", "phylip", "phylip-sequential", "phys"},
                         {"phylip-relaxed", "phylip", "phylip-relaxed", "phyr"},
                         {"nexus", "nexus", "nexus", "nex"},
                         {"stockholm", "stockholm", "stockholm", "sto"},
                         {"fasta", "a2m", "fasta", "fa"}},
                        [&](const Output &output, const std::string &path) {
                            argv.insert(argv.end(), {output.option, path});
                        });
        ok(argv);
        return made;
    });
}

// dnadist and protdist read a strict PHYLIP file whose ten-character name fields hold blanks
// and punctuation ("Homo sapie", "sp|P69905|"); their matrices, square and lower-triangular, wrap
// long rows onto continuation lines.
TEST_F(Producers, PhylipDistancePrograms) {
    const std::string dnadist = tool("dnadist", "phylip"), protdist = tool("protdist", "phylip");
    check("phylip", [&](const Inputs &in) {
        const std::vector<Row> rows = fasta_rows(in.aligned);
        std::string infile = " " + std::to_string(rows.size()) + " " +
                             std::to_string(rows.empty() ? 0 : rows[0].text.size()) + "\n";
        for (const Row &row : rows) {
            std::string field = row.name.substr(0, 10);
            field.resize(10, ' ');
            for (char &c : field) {  // the characters PHYLIP's programs refuse in a name
                if (std::string("():;,[]").find(c) != std::string::npos) c = '_';
            }
            infile += field + row.text + "\n";
        }
        const fs::path folder = fs::path(in.out("phylip", "run"));
        fs::create_directories(folder);
        std::vector<Made> made;
        const std::vector<std::pair<std::string, std::string>> runs =
            in.kin.dna() ? std::vector<std::pair<std::string, std::string>>{{"square", "Y\n"},
                                                                            {"lower", "L\nY\n"}}
                         : std::vector<std::pair<std::string, std::string>>{{"square", "Y\n"}};
        for (const auto &[layout, answers] : runs) {
            msakit_test::write_file(folder / "infile", infile);
            fs::remove(folder / "outfile");
            const std::string program = in.kin.dna() ? dnadist : protdist;
            const auto r = run({program}, folder, answers);
            EXPECT_EQ(r.exit_code, 0) << program << "\n" << r.err << r.out;
            const std::string out = in.out("phylip", layout + ".dist");
            fs::rename(folder / "outfile", out);
            made.push_back({"phylip", fs::path(program).filename().string() + " " + layout, "dist",
                            out, "dist"});
        }
        return made;
    });
}

// The checked-in outputs of the slow tools: each folder's README.tsv says per file what kind
// of file it is, how Biopython reads it and how it was made.
class ProducerFixtures : public Interop, public ::testing::WithParamInterface<const char *> {};

TEST_P(ProducerFixtures, LoadAsBiopythonReadsThem) {
    const fs::path folder = fs::path(MSAKIT_TEST_DATA) / "producers" / GetParam();
    std::ifstream readme(folder / "README.tsv");
    ASSERT_TRUE(readme) << folder;
    std::vector<Made> made;
    std::string line;
    std::getline(readme, line);  // the column names
    while (std::getline(readme, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        ASSERT_GE(cells.size(), 4u) << line;
        made.push_back({GetParam(), cells[3], cells[1], (folder / cells[0]).string(), cells[2]});
    }
    ASSERT_FALSE(made.empty());
    judge(*this, made).print_summary(GetParam());
}

INSTANTIATE_TEST_SUITE_P(SlowTools, ProducerFixtures, ::testing::Values("prank", "tcoffee"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
