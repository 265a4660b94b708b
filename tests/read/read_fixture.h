// Helpers for the reader tests: a fixture text written to a scratch file and handed to a
// reader, in this process or in a child whose exit status and streams are checked.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msakit.h"
#include "support.h"

namespace msakit_test {

using Reader = void (*)(const char *, MSA *);

// Owns the record a reader filled and the scratch file it read.
class ReadResult {
public:
    ReadResult(Reader reader, const std::string &content) : path_(dir_.file("input")) {
        write_file(path_, content);
        msa_ = MSAinit();
        reader(path_.c_str(), msa_);
    }
    ~ReadResult() { MSAdestroy(&msa_); }
    ReadResult(const ReadResult &) = delete;
    ReadResult &operator=(const ReadResult &) = delete;
    MSA *operator->() const { return msa_; }
    MSA *get() const { return msa_; }
    const std::string &path() const { return path_; }

    std::vector<std::string> names() const { return {msa_->name, msa_->name + msa_->seqnum}; }
    std::vector<std::string> rows() const { return {msa_->seq, msa_->seq + msa_->seqnum}; }

private:
    ScratchDir dir_;
    std::string path_;
    MSA *msa_ = nullptr;
};

// Runs reader on content in a child; *path receives the file's path (gone afterwards).
inline ChildResult read_in_child(Reader reader, const std::string &content, std::string *path) {
    ScratchDir dir;  // not static: the child's exit would run its destructor
    *path = dir.file("input");
    write_file(*path, content);
    const std::string file = *path;
    return run_in_child([&] {
        MSA *msa = MSAinit();
        reader(file.c_str(), msa);
    });
}

inline std::string with_path(std::string text, const std::string &path) {
    for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, path);
    return text;
}

// The reader must end with exit status 1 and exactly these stderr (and stdout) bytes; "%s" in
// them stands for the file's path.
inline void expect_fatal(Reader reader, const std::string &content, const std::string &err,
                         const std::string &out = "") {
    std::string path;
    const ChildResult result = read_in_child(reader, content, &path);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, with_path(err, path));
    EXPECT_EQ(result.out, with_path(out, path));
}

// The checked call on content in memory (read as `format`, named `name`) refuses it with the
// same report the reader gives ("%s" in err stands for the name) and the report's number.
inline void expect_checked_refusal(const char *format, const std::string &content,
                                   const std::string &name, const std::string &err, int number) {
    msakit_error error = MSAKIT_ERROR_INIT;
    MSA *msa = nullptr;
    EXPECT_EQ(msakit_read_memory(content.data(), content.size(), name.c_str(), format, &msa,
                                 nullptr, &error),
              MSAKIT_E_FORMAT);
    EXPECT_EQ(msa, nullptr);
    EXPECT_EQ(error.number, number);
    EXPECT_EQ(error.text != nullptr ? std::string(error.text) : "", with_path(err, name));
    msakit_error_clear(&error);
}

// The perror line and message a reader gives for a path that does not exist.
inline void expect_missing_file_report(Reader reader, const std::string &message) {
    ScratchDir dir;
    const std::string path = dir.file("missing");
    const ChildResult result = run_in_child([&] {
        MSA *msa = MSAinit();
        reader(path.c_str(), msa);
    });
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "\n ERROR: No such file or directory\n" + with_path(message, path));
}

}  // namespace msakit_test
