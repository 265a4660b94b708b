// msakit info: what the library makes of a file (format, size, data type, gaps, duplicates,
// GCG checksum), as text or JSON, optionally with one line per row.
#include <cstdio>
#include <sstream>

#include "tool.h"

namespace msakit_tool {
namespace {

struct InfoOptions {
    std::string input;
    bool rows = false;
    bool json = false;
};

struct RowFacts {
    std::string name;
    long length = 0;
    long residues = 0;
    int checksum = 0;
};

struct Facts {
    std::string file;
    std::string format;
    bool distances = false;
    int rows = 0;
    int columns = 0;
    std::string datatype;
    double gap_share = 0.0;
    int all_gap_columns = 0;
    int duplicate_rows = 0;
    int checksum = 0;
    std::vector<RowFacts> row_facts;
};

// The data type that the NEXUS writer declares for this record. A window of no columns still
// makes the writer guess from every row, and keeps the text small.
std::string nexus_datatype(MSA *msa) {
    Record copy = duplicate(msa);
    msakit_write_options window = MSAKIT_WRITE_OPTIONS_INIT;
    window.len = 0;
    char *data = nullptr;
    std::size_t size = 0;
    checked(msakit_write_memory, copy.get(), "nexus", &window, &data, &size);
    const std::string text(data, size);
    MyFree(data);
    const auto at = text.find("datatype=");
    if (at == std::string::npos) return "unknown";
    const auto from = at + 9;
    return text.substr(from, text.find_first_of(" \n", from) - from);
}

Facts gather(const InfoOptions &options, MSA *msa, const std::string &format) {
    Facts facts;
    facts.file = options.input == "-" ? "standard input" : options.input;
    facts.format = format;
    facts.distances = msa->isdist != 0;
    facts.rows = msa->seqnum;
    facts.columns = msa->seqlen;
    if (facts.distances) {
        for (int i = 0; i < msa->seqnum; ++i) facts.row_facts.push_back({msa->name[i], 0, 0, 0});
        return facts;
    }
    // Gaps are '-' here, as for the editing operations.
    long gaps = 0;
    for (int i = 0; i < msa->seqnum; ++i) {
        RowFacts row{msa->name[i], 0, 0, 0};
        for (const char *c = msa->seq[i]; *c; ++c) {
            ++row.length;
            if (*c != '-') ++row.residues;
        }
        gaps += row.length - row.residues;
        checked(msakit_msfchecksum, msa, i, &row.checksum);
        facts.row_facts.push_back(row);
    }
    const double cells = static_cast<double>(msa->seqnum) * msa->seqlen;
    facts.gap_share = cells > 0 ? static_cast<double>(gaps) / cells : 0.0;
    if (msa->seqnum > 0) {
        Record trimmed = duplicate(msa);
        checked(msakit_mingap, trimmed.get());
        facts.all_gap_columns = msa->seqlen - trimmed->seqlen;
        Record deduplicated = duplicate(msa);
        checked(msakit_deldups, deduplicated.get());
        for (int i = 0; i < deduplicated->seqnum; ++i)
            facts.duplicate_rows += deduplicated->deleted[i];
    }
    checked(msakit_msfmultichecksum, msa, &facts.checksum);
    facts.datatype = nexus_datatype(msa);
    return facts;
}

std::string json_string(const std::string &text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string share(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

std::string as_text(const Facts &facts, bool rows) {
    std::ostringstream out;
    out << "file: " << facts.file << "\nformat: " << facts.format << "\n";
    if (facts.distances) {
        out << "taxa: " << facts.rows << "\n";
        if (rows) {
            for (const RowFacts &row : facts.row_facts) out << row.name << "\n";
        }
        return out.str();
    }
    out << "rows: " << facts.rows << "\ncolumns: " << facts.columns
        << "\ndatatype: " << facts.datatype << "\ngap share: " << share(facts.gap_share)
        << "\nall-gap columns: " << facts.all_gap_columns
        << "\nduplicate rows: " << facts.duplicate_rows << "\nchecksum: " << facts.checksum << "\n";
    if (rows) {
        out << "name\tlength\tresidues\tchecksum\n";
        for (const RowFacts &row : facts.row_facts) {
            out << row.name << "\t" << row.length << "\t" << row.residues << "\t" << row.checksum
                << "\n";
        }
    }
    return out.str();
}

std::string as_json(const Facts &facts, bool rows) {
    std::ostringstream out;
    out << "{\"file\": " << json_string(facts.file)
        << ", \"format\": " << json_string(facts.format);
    if (facts.distances) {
        out << ", \"taxa\": " << facts.rows;
        if (rows) {
            out << ", \"names\": [";
            for (std::size_t i = 0; i < facts.row_facts.size(); ++i) {
                out << (i ? ", " : "") << json_string(facts.row_facts[i].name);
            }
            out << "]";
        }
        out << "}\n";
        return out.str();
    }
    out << ", \"rows\": " << facts.rows << ", \"columns\": " << facts.columns
        << ", \"datatype\": " << json_string(facts.datatype)
        << ", \"gap_share\": " << share(facts.gap_share)
        << ", \"all_gap_columns\": " << facts.all_gap_columns
        << ", \"duplicate_rows\": " << facts.duplicate_rows << ", \"checksum\": " << facts.checksum;
    if (rows) {
        out << ", \"row_list\": [";
        for (std::size_t i = 0; i < facts.row_facts.size(); ++i) {
            const RowFacts &row = facts.row_facts[i];
            out << (i ? ", " : "") << "{\"name\": " << json_string(row.name)
                << ", \"length\": " << row.length << ", \"residues\": " << row.residues
                << ", \"checksum\": " << row.checksum << "}";
        }
        out << "]";
    }
    out << "}\n";
    return out.str();
}

void run(const InfoOptions &options) {
    keep_stdout_for_data();
    const Loaded loaded = load_with_format(options.input, false);
    const Facts facts = gather(options, loaded.msa.get(), loaded.format);
    print_data(options.json ? as_json(facts, options.rows) : as_text(facts, options.rows));
}

}  // namespace

void add_info(CLI::App &app) {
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
