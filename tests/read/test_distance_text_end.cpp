// Where readphylipd's text ends: at its first NUL byte, found in the same pass that counts the
// rows. A NUL in the count line, in a name, in a value, at a line start, at the last byte, and
// far past the first line's end (beyond the window the NUL search reads ahead) reads the same
// as the text cut there: the same matrix and names, or the same refusal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "msakit.h"
#include "read_fixture.h"
#include "support.h"

namespace {

// A full square of n taxa, each value "0.vvvvv".
std::string square_matrix(int n) {
    std::string text = std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%-10.10s", ("t" + std::to_string(i)).c_str());
        text += name;
        for (int j = 0; j < n; ++j) {
            char value[16];
            std::snprintf(value, sizeof value, " %.5f", i == j ? 0.0 : 0.00001 * ((i + j) % 997));
            text += value;
        }
        text += "\n";
    }
    return text;
}

struct Outcome {
    int status = 0;
    int number = 0;
    std::string error;
    std::vector<std::string> names;
    std::vector<std::vector<double>> matrix;
};

Outcome outcome_of(MSA *msa, int status, msakit_error *error) {
    Outcome result;
    result.status = status;
    result.number = error->number;
    result.error = error->text != nullptr ? error->text : "";
    msakit_error_clear(error);
    if (msa == nullptr) return result;
    for (int i = 0; i < msa->seqnum; ++i) {
        result.names.emplace_back(msa->name[i]);
        result.matrix.emplace_back(msa->dist[i], msa->dist[i] + msa->seqnum);
    }
    MSAdestroy(&msa);
    return result;
}

Outcome read_memory(const std::string &text) {
    msakit_error error = MSAKIT_ERROR_INIT;
    MSA *msa = nullptr;
    const int status = msakit_read_memory(text.data(), text.size(), "matrix.dist",
                                          "phylip-distances", &msa, nullptr, &error);
    return outcome_of(msa, status, &error);
}

void expect_same(const Outcome &with_nul, const Outcome &cut) {
    EXPECT_EQ(with_nul.status, cut.status);
    EXPECT_EQ(with_nul.number, cut.number);
    EXPECT_EQ(with_nul.error, cut.error);
    EXPECT_EQ(with_nul.names, cut.names);
    EXPECT_EQ(with_nul.matrix, cut.matrix);
}

TEST(DistanceTextEnd, ANulByteEndsTheTextWhereverItStands) {
    const std::string text = square_matrix(120);  // about 116 KB: past the NUL search's window
    const size_t second_line = text.find('\n') + 1;
    const size_t third_line = text.find('\n', second_line) + 1;
    const size_t rows[] = {
        0,                                      // the count line's first byte
        1,                                      // inside the count
        second_line - 1,                        // the count line's line feed
        second_line,                            // the first row's line start: no row
        second_line + 3,                        // inside the first name
        second_line + 14,                       // inside the first row's second value
        third_line,                             // the second row's line start
        text.size() / 2,                        // halfway, past the window
        text.rfind('\n', text.size() - 2) + 1,  // the last row's line start
        text.size() - 1,                        // the last line feed
    };
    for (const size_t at : rows) {
        SCOPED_TRACE("NUL at byte " + std::to_string(at));
        std::string with_nul = text;
        with_nul[at] = '\0';
        expect_same(read_memory(with_nul), read_memory(text.substr(0, at)));
    }
    const Outcome whole = read_memory(text);
    EXPECT_EQ(whole.status, MSAKIT_OK);
    EXPECT_EQ(whole.names.size(), 120u);
}

TEST(DistanceTextEnd, AMappedFileEndsAtItsNulByteToo) {
    const std::string text = square_matrix(400);  // about 1.3 MB: the file is mapped
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("matrix.dist");
    for (const size_t at : {text.size() / 3, text.size() - 1}) {
        SCOPED_TRACE("NUL at byte " + std::to_string(at));
        std::string with_nul = text;
        with_nul[at] = '\0';
        msakit_test::write_file(path, with_nul);
        msakit_error error = MSAKIT_ERROR_INIT;
        MSA *msa = nullptr;
        const int status =
            msakit_read_path(path.c_str(), "phylip-distances", &msa, nullptr, &error);
        Outcome from_file = outcome_of(msa, status, &error);
        // The reports name the file: the text cut there is given the same name.
        const Outcome cut = [&] {
            msakit_error cut_error = MSAKIT_ERROR_INIT;
            MSA *cut_msa = nullptr;
            const std::string bytes = text.substr(0, at);
            const int cut_status =
                msakit_read_memory(bytes.data(), bytes.size(), path.c_str(), "phylip-distances",
                                   &cut_msa, nullptr, &cut_error);
            return outcome_of(cut_msa, cut_status, &cut_error);
        }();
        expect_same(from_file, cut);
    }
}

}  // namespace
