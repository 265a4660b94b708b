// msakit rename: the original names put back into a Newick tree from a name map, so a tree
// built on renamed rows (--phylip-names, --to phylip-strict) carries the names it started with.
#include "name_map.h"
#include "tool.h"

namespace msakit_tool {
namespace {

struct RenameOptions {
    std::string tree;
    std::string name_map;
    std::string output = "-";
    bool force = false;
};

bool ends_label(unsigned char c) {
    return c == '(' || c == ')' || c == ',' || c == ':' || c == ';' || c == '[' || c == ' ' ||
           (c >= '\t' && c <= '\r');
}

// A name written as a Newick label: bare when it holds nothing Newick reads as syntax, else in
// single quotes with ' doubled.
std::string newick_label(const std::string &name) {
    bool quote = name.empty();
    for (unsigned char c : name) quote = quote || ends_label(c) || c == ']' || c == '\'';
    if (!quote) return name;
    std::string label = "'";
    for (char c : name) label += c == '\'' ? std::string("''") : std::string(1, c);
    return label + "'";
}

// Replaces every whole taxon label found in the map: bare labels run to the next ( ) , : ; [ or
// whitespace, quoted labels to their closing quote ('' inside stands for '). Comments [...] and
// branch lengths (the text after ':') are copied as they are.
std::string rename_labels(const std::string &tree,
                          const std::unordered_map<std::string, std::string> &map) {
    std::string out;
    out.reserve(tree.size());
    size_t i = 0;
    bool after_colon = false;
    while (i < tree.size()) {
        const unsigned char c = static_cast<unsigned char>(tree[i]);
        if (c == '[') {
            const size_t close = tree.find(']', i);
            const size_t end = close == std::string::npos ? tree.size() : close + 1;
            out.append(tree, i, end - i);
            i = end;
            continue;
        }
        if (ends_label(c)) {
            // A branch length follows ':', maybe after whitespace.
            if (c == ':') {
                after_colon = true;
            } else if (c == '(' || c == ')' || c == ',' || c == ';') {
                after_colon = false;
            }
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const size_t from = i;
        std::string label;
        if (c == '\'') {
            for (++i; i < tree.size(); ++i) {
                if (tree[i] == '\'') {
                    if (i + 1 < tree.size() && tree[i + 1] == '\'') {
                        label += '\'';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    label += tree[i];
                }
            }
        } else {
            while (i < tree.size() && !ends_label(static_cast<unsigned char>(tree[i]))) ++i;
            label = tree.substr(from, i - from);
        }
        const auto found = after_colon ? map.end() : map.find(label);
        if (found == map.end()) {
            out.append(tree, from, i - from);
        } else {
            out += newick_label(found->second);
        }
        after_colon = false;
    }
    return out;
}

void run(const RenameOptions &options) {
    const auto map = read_name_map(options.name_map);
    const std::string tree = read_text(options.tree, "the tree");
    const Output output = choose_output(options.output, options.tree, "", options.force);
    if (output.to_stdout) keep_stdout_for_data();
    write_text(output, rename_labels(tree, map));
}

}  // namespace

void add_rename(CLI::App &app) {
    auto options = std::make_shared<RenameOptions>();
    CLI::App *command = add_command(
        app, "rename", "Put the original names back into a Newick tree from a name map",
        "msakit rename TREE --name-map FILE [-o OUT] [--force]",
        "  msakit rename examples/trees/dna_taxa.tree --name-map examples/trees/dna_taxa.names\n"
        "\nThe map is what --name-map of 'clean --phylip-names' or 'convert --to phylip-strict'\n"
        "writes: 'new name<TAB>original name' lines. Whole taxon labels are replaced (bare or\n"
        "in single quotes); a label not in the map stays; original names that Newick cannot\n"
        "hold bare are written in single quotes.\n");
    command->add_option("TREE", options->tree, "Newick tree file ('-' for standard input)")
        ->required();
    command->add_option("--name-map", options->name_map, "the name map (new TAB original)")
        ->type_name("FILE")
        ->required();
    command
        ->add_option("-o,--output", options->output, "output file (default '-': standard output)")
        ->type_name("OUT");
    command->add_flag("--force", options->force, "replace an existing output file");
    command->callback([options] { run(*options); });
}

}  // namespace msakit_tool
