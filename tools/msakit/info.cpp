// msakit info: what the library makes of a file (format, size, data type, gaps, duplicates,
// GCG checksum), as text or JSON, optionally with one line per row.
#include <cstdio>
#include <sstream>

#include "alignment_facts.h"
#include "tool.h"

namespace msakit_tool {
namespace {

struct InfoOptions {
    std::string input;
    bool rows = false;
    bool json = false;
};

// For a distance matrix the facts keep their initial values, and the printers use the name alone.
struct NamedRow {
    std::string name;
    RowFacts facts;
};

// What both printers work from, so neither needs the loaded record. For a matrix, columns is set
// but not printed and alignment keeps its initial state; row_facts stays empty unless --rows was
// given.
struct Facts {
    std::string file;
    std::string format;
    bool distances = false;
    int rows = 0;
    int columns = 0;
    AlignmentFacts alignment;
    std::vector<NamedRow> row_facts;
};

Facts gather(const InfoOptions &options, MSA *msa, const std::string &format) {
    Facts facts;
    facts.file = options.input == "-" ? "standard input" : options.input;
    facts.format = format;
    facts.distances = msa->isdist != 0;
    facts.rows = msa->seqnum;
    facts.columns = msa->seqlen;
    // The last argument asks for facts row by row. It has to follow options.rows, because the loop
    // below indexes alignment.rows under that same flag.
    if (!facts.distances) facts.alignment = alignment_facts(msa, worker_threads(), options.rows);
    if (options.rows) {
        for (int i = 0; i < msa->seqnum; ++i) {
            // A matrix takes the empty RowFacts branch: alignment_facts did not run for it, so
            // there is no alignment.rows[i] to read.
            facts.row_facts.push_back(
                {msa->name[i], facts.distances ? RowFacts{} : facts.alignment.rows[i]});
        }
    }
    return facts;
}

std::string json_string(const std::string &text) {
    std::string out = "\"";
    // The loop variable is unsigned because with a signed char the bytes from 0x80 up would be
    // negative, pass the c < 0x20 test and be escaped as control characters.
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // An escape takes six characters and the terminating null, seven of the eight bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Four fixed decimals, shared by text and JSON so both show the same figure: one third gives
// 0.3333, and a share of 0.00004 shows as 0.0000.
std::string share(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

std::string as_text(const Facts &facts, bool rows) {
    std::ostringstream out;
    out << "file: " << facts.file << "\nformat: " << facts.format << "\n";
    // A matrix returns from here, before anything reads the alignment facts. Its rows are bare
    // names without a header line.
    if (facts.distances) {
        out << "taxa: " << facts.rows << "\n";
        if (rows) {
            for (const NamedRow &row : facts.row_facts) out << row.name << "\n";
        }
        return out.str();
    }
    const AlignmentFacts &a = facts.alignment;
    out << "rows: " << facts.rows << "\ncolumns: " << facts.columns << "\ndatatype: " << a.datatype
        << "\ngap share: " << share(a.gap_share) << "\nall-gap columns: " << a.all_gap_columns
        << "\nduplicate rows: " << a.duplicate_rows << "\nchecksum: " << a.checksum << "\n";
    if (rows) {
        out << "name\tlength\tresidues\tchecksum\n";
        for (const NamedRow &row : facts.row_facts) {
            out << row.name << "\t" << row.facts.length << "\t" << row.facts.residues << "\t"
                << row.facts.checksum << "\n";
        }
    }
    return out.str();
}

// Builds one object on a single line. Each optional part brings its own leading comma and the
// brace is written last, so the object is well formed with or without rows.
std::string as_json(const Facts &facts, bool rows) {
    std::ostringstream out;
    out << "{\"file\": " << json_string(facts.file)
        << ", \"format\": " << json_string(facts.format);
    if (facts.distances) {
        out << ", \"taxa\": " << facts.rows;
        if (rows) {
            out << ", \"names\": [";
            for (std::size_t i = 0; i < facts.row_facts.size(); ++i) {
                // The separator goes before every element but the first, so an empty list comes
                // out as [].
                out << (i ? ", " : "") << json_string(facts.row_facts[i].name);
            }
            out << "]";
        }
        out << "}\n";
        return out.str();
    }
    const AlignmentFacts &a = facts.alignment;
    // share() returns text, but it is inserted without quotes and so reads as a JSON number; the
    // datatype is a string and goes through json_string.
    out << ", \"rows\": " << facts.rows << ", \"columns\": " << facts.columns
        << ", \"datatype\": " << json_string(a.datatype)
        << ", \"gap_share\": " << share(a.gap_share)
        << ", \"all_gap_columns\": " << a.all_gap_columns
        << ", \"duplicate_rows\": " << a.duplicate_rows << ", \"checksum\": " << a.checksum;
    if (rows) {
        // The list needs a key of its own, since "rows" already holds the count.
        out << ", \"row_list\": [";
        for (std::size_t i = 0; i < facts.row_facts.size(); ++i) {
            const NamedRow &row = facts.row_facts[i];
            out << (i ? ", " : "") << "{\"name\": " << json_string(row.name)
                << ", \"length\": " << row.facts.length << ", \"residues\": " << row.facts.residues
                << ", \"checksum\": " << row.facts.checksum << "}";
        }
        out << "]";
    }
    out << "}\n";
    return out.str();
}

void run(const InfoOptions &options) {
    // Standard output is set aside before the load, so this is in place by the time the library
    // reads the input.
    keep_stdout_for_data();
    const Loaded loaded = load_with_format(options.input, false);
    const Facts facts = gather(options, loaded.msa.get(), loaded.format);
    print_data(options.json ? as_json(facts, options.rows) : as_text(facts, options.rows));
}

}  // namespace

void add_info(CLI::App &app) {
    // The callback runs during app.parse, after this function has returned. Its copy of the shared
    // pointer keeps the options alive, along with the fields that the parser fills through the
    // references registered below.
    auto options = std::make_shared<InfoOptions>();
    CLI::App *command =
        add_command(app, "info",
                    "Describe a file: format, rows, columns, data type, gaps, duplicates, checksum",
                    "msakit info IN [--rows] [--json]",
                    "  msakit info examples/globins.aln\n"
                    "  msakit info examples/globins.aln --rows --json\n");
    command->add_option("IN", options->input, "input file ('-' for standard input)")->required();
    command->add_flag("--rows", options->rows,
                      "one line per row: name, length, residues (characters other than '-') "
                      "and GCG checksum");
    command->add_flag("--json", options->json, "write one JSON object instead of text");
    command->callback([options] { run(*options); });
}

}  // namespace msakit_tool
