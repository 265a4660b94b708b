// The per-sequence FASTA export: every row to a file of its own, named after one '|'-separated
// field of its name, holding the whole name and the row's letters on lines of 70.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "msakit.h"
#include "records/fatal.h"
#include "records/host.h"
#include "records/kept_bytes.h"
#include "records/threads.h"
#include "write/destination.h"
#include "write/output.h"
#include "write/parallel_lines.h"

namespace {

// A field is read with at most 63 characters; the caller's buffer receives 64 bytes.
constexpr int kFieldMax = 63;
constexpr size_t kFieldBytes = 64;
constexpr int kFastaLine = 70;
// The first room of another thread's file text; it grows for longer rows.
constexpr size_t kFileBytesFirst = size_t{64} << 10;

bool is_ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The file name is the field's text followed by ".fst". A '/' in the field would make the name
// from the input file a path into other folders, so it becomes '_': every file stays in the
// current working directory.
void field_to_file_name(char *path) {
    for (char *p = path; *p != '\0'; ++p) {
        if (*p == '/') *p = '_';
    }
    std::strcat(path, ".fst");
}

// Bytes looked at together when the letters are picked out of a row: a block of only letters
// moves whole, one with anything else byte by byte (or by shuffles, below).
constexpr size_t kLetterBlock = 16;

// True when block[0, kLetterBlock) holds ASCII letters only. Folding the case bit maps the
// letters, and nothing else, onto 'a' .. 'z'; no branch, so the loop runs on vectors.
bool block_is_letters(const char *block) {
    unsigned char other = 0;
    for (size_t i = 0; i < kLetterBlock; ++i) {
        const unsigned char folded = static_cast<unsigned char>(block[i]) | 0x20U;
        other |= static_cast<unsigned char>(static_cast<unsigned char>(folded - 'a') > 25);
    }
    return other == 0;
}

// The length of the run of letters that starts row[0, length).
size_t leading_letters(const char *row, size_t length) {
    size_t k = 0;
    while (k + kLetterBlock <= length && block_is_letters(row + k)) k += kLetterBlock;
    while (k < length && is_ascii_letter(static_cast<unsigned char>(row[k]))) ++k;
    return k;
}

// Appends the letters of text[0, count) to out, every other byte dropped; out's end.
char *keep_letters(const char *text, size_t count, char *out) {
    for (size_t k = 0; k < count; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        *out = static_cast<char>(c);
        out += is_ascii_letter(c) ? 1 : 0;
    }
    return out;
}

#if defined(__SSE2__)
// Rows with gaps every few columns have a non-letter in nearly every block: there the letters
// of each half block are moved to its front by one byte shuffle, from a table of the kept
// bytes' places for each of the 256 patterns of letters among eight bytes.
// (writefasta_explode of 5,000 x 20,000 with a gap every 11th column: 0.24 G user
// instructions and 0.11 G cycles, against 1.25 G and 0.38 G with a test per byte.)

// A bit per byte of v, set for the ASCII letters.
unsigned letter_bits(__m128i v) {
    const __m128i folded = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(folded, _mm_set1_epi8(25)), folded);
    return static_cast<unsigned>(_mm_movemask_epi8(letter));
}

// The letters of text[0, count) gathered at out (which has 16 bytes of room past what is kept)
// for every whole block; *taken receives the bytes looked at, out's new end is returned.
__attribute__((target("ssse3,popcnt"))) char *keep_letters_ssse3(const char *text, size_t count,
                                                                 char *out, size_t *taken) {
    size_t k = 0;
    for (; k + kLetterBlock <= count; k += kLetterBlock) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + k));
        const unsigned keep = letter_bits(v);
        if (keep == 0xffffU) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
            out += kLetterBlock;
            continue;
        }
        out += msakit::store_kept_half(v, keep & 0xffU, 0, out);
        out += msakit::store_kept_half(v, keep >> 8, 8, out);
    }
    *taken = k;
    return out;
}

#endif

// The letters of row[from, length) appended at out (16 bytes of room past them); out's end.
char *gather_letters(const char *row, size_t from, size_t length, char *out) {
    size_t k = from;
#if defined(__SSE2__)
    if (msakit::have_byte_shuffles()) {
        size_t taken = 0;
        out = keep_letters_ssse3(row + k, length - k, out, &taken);
        k += taken;
    }
#endif
    for (; k + kLetterBlock <= length; k += kLetterBlock) {
        if (block_is_letters(row + k)) {
            std::memcpy(out, row + k, kLetterBlock);
            out += kLetterBlock;
        } else {
            out = keep_letters(row + k, kLetterBlock, out);
        }
    }
    return keep_letters(row + k, length - k, out);
}

// The row's letters, every other byte dropped, on lines of 70; each full line ends with a line
// end and the row with one more. A row of letters only is laid out as it stands; another has
// its letters gathered into scratch first.
void write_letters(msakit::OutputFile &out, const char *row, std::string &scratch) {
    const size_t length = std::strlen(row);
    const size_t run = leading_letters(row, length);
    const char *letters = row;
    size_t count = length;
    if (run < length) {
        scratch.resize(length + kLetterBlock);
        char *const first = scratch.data();
        std::memcpy(first, row, run);
        letters = first;
        count = static_cast<size_t>(gather_letters(row, run, length, first + run) - first);
    }
    out.pieces(letters, 0, static_cast<long long>(count), kFastaLine, '\n');
    out.put('\n');
}

// The field scan of scan_fasta_name; the trace only when `trace`.
int scan_field(const char *name, char *field, int k, bool trace) {
    char buffer[kFieldBytes] = {};
    const char *p = name;
    int i = 0;
    while (*p != '\0') {
        ++i;
        // The field runs to the next '|' or the end, at most 63 characters.
        int n = 0;
        while (n < kFieldMax && p[n] != '\0' && p[n] != '|') ++n;
        std::memcpy(buffer, p, static_cast<size_t>(n));
        buffer[n] = '\0';
        if (trace) msakit::progress("field[%d] = \"%s\"\n", i, buffer);
        if (i == k) {
            if (trace) msakit::progress("** field[%d] = \"%s\"\n", i, buffer);
            std::memset(field, 0, kFieldBytes);
            std::memcpy(field, buffer, static_cast<size_t>(n));
            return n;
        }
        p += n;
        // The end of the name, or the 64th character of a longer field, ends the scan; a '|'
        // at the very end opens no further field.
        if (*p != '|') break;
        ++p;
    }
    std::memset(field, 0, kFieldBytes);
    return 0;
}

// A row's file name from its field, the field's trace given on the way.
void name_row_file(const MSA *msa, int row, int field, char *path) {
    scan_field(msa->name[row], path, field, true);
    field_to_file_name(path);
}

// One row's file as it has always been written: the file at path opened (ERROR103 when it
// cannot be), the name line and the letters, and the checked close.
void write_named_file(const MSA *msa, int row, const char *path, msakit::OutputFile &out,
                      std::string &letters) {
    if (!out.open(path, "writefasta_explode")) {
        msakit::fatal_report(msakit::kPerror,
                             "\n ERROR103: cannot open file \"%s\" for writing in function "
                             "writefasta_explode(). \n\n",
                             out.name());
    }
    msakit::put_name_line(out, msa->name[row]);
    write_letters(out, msa->seq[row], letters);
    out.close();
}

// Several files are written at once: most of an export's time is the system creating and
// filling files, which it does on several cores in parallel. Other threads write only files
// they create (O_EXCL), so nothing that was there is touched out of order. Then this thread
// goes through the rows in order, giving each row's trace; a row whose file they did not write
// (the name was there already, or anything failed) it writes itself in its place, unless that
// fails or lands on a file they made for a later row: then it removes the files made for later
// rows of the batch and writes the rest one file after the other as a one-thread export does,
// reports and all. Rows sharing a file name never meet in a batch. A batch whose first and last
// files are there already replaces files (replace_batch): this thread writes them all, in
// order.
constexpr size_t kBatchBytes = size_t{32} << 20;

enum class Written : unsigned char { no, whole, failed };  // failed: created, then not written

struct FreshFile {
    Written written = Written::no;
    dev_t device = 0;
    ino_t inode = 0;
};

// Inside an msakit_write_ call a file of the folder may be a FIFO whose reader goes: that is a
// failed write, never the end of the host.
bool write_all(int fd, const char *data, size_t count, bool guard_pipe) {
    while (count > 0) {
        const ssize_t n =
            guard_pipe ? msakit::write_without_sigpipe(fd, data, count) : ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Appends the row's file to text; false when its memory could not be had. Reports nothing.
bool lay_out(const MSA *msa, int row, msakit::OutputFile &text, std::string &letters) {
    try {
        msakit::put_name_line(text, msa->name[row]);
        write_letters(text, msa->seq[row], letters);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Lays out the row's file in text, writes it to fd and closes fd; false when anything failed.
// Reports nothing.
bool fill_and_close(int fd, bool guard_pipe, const MSA *msa, int row, msakit::OutputFile &text,
                    std::string &letters) {
    text.clear();
    bool ok = lay_out(msa, row, text, letters);
    ok = ok && write_all(fd, text.data(), text.size(), guard_pipe);
    ok = ::close(fd) == 0 && ok;
    return ok;
}

int open_in(int folder, const char *path, int flags) {
    int fd;
    do {
        fd = ::openat(folder, path, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes data[0, count) to the file open on fd, whose state was `status` when it was opened
// (without O_TRUNC), and closes fd; false when anything failed. A file that is there already is
// written over and then cut to the new length, not emptied on opening: emptying gives back the
// file's pages and writing takes them again, 40 % of the time of replacing 5,000 files of
// 20 KB in /dev/shm (perf). The file keeps its links, owner and mode, as with O_TRUNC. A row
// whose write fails is written again by the one-thread export, which opens with O_TRUNC, so
// what it leaves is what that leaves. Only a FIFO or a socket can raise SIGPIPE.
bool write_over_and_close(int fd, const struct stat &status, bool guard_pipe, const char *data,
                          size_t count) {
    const bool regular = S_ISREG(status.st_mode);
    bool ok = write_all(fd, data, count, guard_pipe && !regular);
    if (ok && regular && status.st_size > static_cast<off_t>(count))
        ok = ::ftruncate(fd, static_cast<off_t>(count)) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

// Creates path in folder and writes the row's file there, from another thread. A file just
// created is a regular file, never a FIFO: its write needs no guard.
FreshFile write_fresh_file(int folder, const char *path, const MSA *msa, int row,
                           msakit::OutputFile &text, std::string &letters) {
    FreshFile file;
    const int fd = open_in(folder, path, O_EXCL);
    if (fd < 0) return file;
    struct stat status {};
    if (::fstat(fd, &status) == 0) {
        file.device = status.st_dev;
        file.inode = status.st_ino;
    }
    const bool ok = fill_and_close(fd, false, msa, row, text, letters);
    file.written = ok ? Written::whole : Written::failed;
    return file;
}

size_t row_file_bytes(const MSA *msa, int row) {
    const size_t columns = static_cast<size_t>(msa->seqlen > 0 ? msa->seqlen : 0);
    return std::strlen(msa->name[row]) + columns + columns / kFastaLine + 3;
}

// Writes the files of rows row .. end - 1 one after the other, as a one-thread export does,
// reports and all; row's trace is given and its file name is in path already.
void write_rest_one_after_the_other(const MSA *msa, int field, int row, int end, char *path,
                                    msakit::OutputFile &out, std::string &letters) {
    write_named_file(msa, row, path, out, letters);
    for (++row; row < end; ++row) {
        name_row_file(msa, row, field, path);
        write_named_file(msa, row, path, out, letters);
    }
}

// The other threads that lay out texts ahead of the calling thread. Its opening, writing and
// closing take about twice the laying out (5,000 files of 20 KB replaced: 75 ms of the calling
// thread's time, 50 ms of the others'), so two keep it busy; a third only took a core from it
// on a busy host.
constexpr int kTextThreadsMost = 2;
// Small pieces, four per thread ahead: the calling thread lays out little itself while the
// other threads start, or when one of them is late (bench_write, 100 MB replaced, in the same
// batch on a busy host: 1,060-1,280 MB/s with pieces of 128 KB, 680-1,100 with pieces of
// 1 MB, two ahead per thread).
constexpr size_t kTextPieceBytes = size_t{128} << 10;
constexpr size_t kRowsPerPieceMost = size_t{1} << 12;  // for rows of a few bytes

// The texts of a batch whose files are there already, from an export before: replacing them
// on other threads could change a file before an earlier row's failure is known, so the
// calling thread opens, writes and closes every file in row order, and other threads only lay
// out the texts, a few pieces of consecutive rows ahead of it. The calling thread lays out
// itself a piece that no other thread has taken yet, so on a host with no core to spare it
// works alone rather than wait. A piece's place is used again by the piece `window` after it,
// so at most `window` pieces are held, in memory that stays in use.
class TextsAhead {
    static constexpr std::chrono::nanoseconds kPatienceLeast{std::chrono::microseconds{20}};
    static constexpr std::chrono::nanoseconds kPatienceFirst{std::chrono::microseconds{200}};

public:
    TextsAhead(const MSA *msa, int first, const msakit::OutputPieces &pieces, int threads)
        : msa_(msa),
          first_(first),
          pieces_(pieces),
          taken_(pieces.starts.size() - 1, Taken::no),
          window_(4 * std::max(threads, 1)),
          places_(static_cast<size_t>(window_)) {
        for (int t = 0; t < threads; ++t) {
            try {
                helpers_.emplace_back([this] { lay_out_pieces(); });
            } catch (const std::system_error &) {
                break;  // no thread to be had: the calling thread lays out the rest
            }
        }
    }
    TextsAhead(const TextsAhead &) = delete;
    TextsAhead &operator=(const TextsAhead &) = delete;
    ~TextsAhead() {
        {
            const std::lock_guard<std::mutex> held(lock_);
            stopping_ = true;
        }
        room_.notify_all();
        for (std::thread &helper : helpers_) helper.join();
    }

    // Called by the calling thread as it comes to piece `piece`, in order: true when another
    // thread has laid out its rows (text() then gives each), false when the calling thread is
    // to lay them out itself: no other thread has taken the piece, or the one that has is not
    // done within twice the processor time a piece takes (a thread of a busy host may not run
    // for milliseconds), its text then left unread. So waiting never costs much more than
    // laying the piece out here.
    bool reach(int piece) {
        std::unique_lock<std::mutex> held(lock_);
        writing_ = piece;
        // Threads waiting for room are woken once half the places are free, not at every
        // piece: each wakeup may take this thread's core for a while.
        if (waiting_ > 0 && next_ + window_ / 2 <= writing_ + window_) room_.notify_all();
        if (next_ == piece) {
            ++next_;
            return false;
        }
        const auto patience =
            std::max(kPatienceLeast, laid_out_ == 0 ? kPatienceFirst : 2 * spent_ / laid_out_);
        done_.wait_for(held, patience,
                       [&] { return taken_[static_cast<size_t>(piece)] != Taken::helper; });
        return taken_[static_cast<size_t>(piece)] == Taken::laid_out;
    }
    // The text of `row` (of the piece reached, which another thread laid out).
    std::string_view text(int piece, int row) const {
        const Place &place = places_[static_cast<size_t>(piece % window_)];
        const size_t k = static_cast<size_t>(row - pieces_.starts[static_cast<size_t>(piece)]);
        const size_t from = k == 0 ? 0 : place.ends[k - 1];
        return {place.text.data() + from, place.ends[k] - from};
    }

private:
    enum class Taken : unsigned char { no, helper, laid_out, failed };
    // The processor time this thread has taken.
    static std::chrono::nanoseconds processor_time() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds{now.tv_sec} + std::chrono::nanoseconds{now.tv_nsec};
    }
    struct Place {
        msakit::OutputFile text;
        std::vector<size_t> ends;  // where each row's text ends in text
        bool in_use = false;       // a thread lays a piece out here (under lock_)
    };

    void lay_out_pieces() {
        std::string letters;
        for (;;) {
            int piece;
            {
                std::unique_lock<std::mutex> held(lock_);
                const int count = static_cast<int>(taken_.size());
                // A place is taken again once the calling thread is past its piece and no
                // thread still lays a piece out there. That need not be the piece `window`
                // before: a thread set aside by a busy host may still be laying out an older
                // piece of the place, whose later pieces the calling thread laid out itself.
                // A thread that finds no room waits until half the places are free.
                const auto room = [&](int places) {
                    return next_ + places <= writing_ + window_ &&
                           !places_[static_cast<size_t>(next_ % window_)].in_use;
                };
                if (!stopping_ && next_ < count && !room(1)) {
                    ++waiting_;
                    room_.wait(held, [&] {
                        return stopping_ || next_ >= count || room(std::max(window_ / 2, 1));
                    });
                    --waiting_;
                }
                if (stopping_ || next_ >= count) return;
                piece = next_++;
                taken_[static_cast<size_t>(piece)] = Taken::helper;
                places_[static_cast<size_t>(piece % window_)].in_use = true;
            }
            const std::chrono::nanoseconds start = processor_time();
            const bool ok = lay_out_piece(piece, letters);
            const std::chrono::nanoseconds spent = processor_time() - start;
            {
                const std::lock_guard<std::mutex> held(lock_);
                taken_[static_cast<size_t>(piece)] = ok ? Taken::laid_out : Taken::failed;
                places_[static_cast<size_t>(piece % window_)].in_use = false;
                spent_ += spent;
                ++laid_out_;
            }
            done_.notify_one();  // the calling thread may be waiting for it
        }
    }
    bool lay_out_piece(int piece, std::string &letters) {
        Place &place = places_[static_cast<size_t>(piece % window_)];
        const int from = pieces_.starts[static_cast<size_t>(piece)];
        const int to = pieces_.starts[static_cast<size_t>(piece) + 1];
        try {
            if (place.text.data() == nullptr)
                place.text.collect(kTextPieceBytes + kTextPieceBytes / 4);
            place.text.clear();
            place.ends.clear();
            for (int row = from; row < to; ++row) {
                if (!lay_out(msa_, first_ + row, place.text, letters)) return false;
                place.ends.push_back(place.text.size());
            }
        } catch (const std::bad_alloc &) {
            return false;
        }
        return true;
    }

    const MSA *msa_;
    const int first_;
    const msakit::OutputPieces &pieces_;
    std::vector<Taken> taken_;
    const int window_;
    std::vector<Place> places_;
    std::mutex lock_;
    std::condition_variable room_;  // for the other threads: places are free
    std::condition_variable done_;  // for the calling thread: a piece is laid out
    int next_ = 0;                  // the first piece no thread has taken
    int writing_ = 0;               // the piece the calling thread is at
    int waiting_ = 0;               // other threads waiting for room
    bool stopping_ = false;
    std::chrono::nanoseconds spent_{0};  // by the other threads on the pieces they laid out
    int laid_out_ = 0;
    std::vector<std::thread> helpers_;
};

// Writes the files of the batch's rows, which are there already (see TextsAhead), up to the
// first that fails; that row is returned (end when none does), its trace given and its file
// name in path, to be written again as the one-thread export writes it once the other threads
// have stopped.
int replace_batch(const MSA *msa, int field, int first, int end, int folder, bool guard_pipe,
                  const std::vector<std::string> &paths, char *path, std::string &letters) {
    // Pieces of a fixed number of rows of about kTextPieceBytes (the rows differ only in their
    // names' lengths).
    msakit::OutputPieces pieces;
    const int rows_per_piece = static_cast<int>(
        std::clamp<size_t>(kTextPieceBytes / row_file_bytes(msa, first), 1, kRowsPerPieceMost));
    for (int i = 0; i < end - first; i += rows_per_piece) pieces.starts.push_back(i);
    pieces.starts.push_back(end - first);
    TextsAhead ahead(msa, first, pieces, std::min(msakit::work_threads() - 1, kTextThreadsMost));
    msakit::OutputFile text;
    text.collect(kFileBytesFirst);
    for (size_t piece = 0; piece + 1 < pieces.starts.size(); ++piece) {
        const bool laid_out = ahead.reach(static_cast<int>(piece));
        for (int i = pieces.starts[piece]; i < pieces.starts[piece + 1]; ++i) {
            name_row_file(msa, first + i, field, path);
            const int fd = open_in(folder, paths[static_cast<size_t>(i)].c_str(), 0);
            struct stat status {};
            bool ok = fd >= 0 && ::fstat(fd, &status) == 0;
            std::string_view row_text;
            if (ok && laid_out) {
                row_text = ahead.text(static_cast<int>(piece), i);
            } else if (ok) {
                text.clear();
                ok = lay_out(msa, first + i, text, letters);
                row_text = {text.data(), text.size()};
            }
            if (ok) {
                ok = write_over_and_close(fd, status, guard_pipe, row_text.data(), row_text.size());
            } else if (fd >= 0) {
                ::close(fd);
            }
            if (!ok) return first + i;
        }
    }
    return end;
}

// Writes the files of rows first .. (the returned row - 1), as a one-thread export leaves them.
int write_batch(const MSA *msa, int field, int first, int folder, bool guard_pipe, char *path,
                msakit::OutputFile &out, std::string &letters) {
    std::vector<std::string> paths;
    std::unordered_set<std::string> seen;
    size_t bytes = 0;
    int end = first;
    for (; end < msa->seqnum && bytes < kBatchBytes; ++end) {
        scan_field(msa->name[end], path, field, false);
        field_to_file_name(path);
        if (!seen.insert(path).second) break;
        paths.emplace_back(path);
        bytes += row_file_bytes(msa, end);
    }
    const int count = end - first;
    if (bytes < msakit::kParallelOutputBytes) {
        name_row_file(msa, first, field, path);
        write_rest_one_after_the_other(msa, field, first, end, path, out, letters);
        return end;
    }
    // Files are being replaced when the batch's first and last files are there already.
    struct stat there {};
    if (::fstatat(folder, paths.front().c_str(), &there, 0) == 0 &&
        ::fstatat(folder, paths.back().c_str(), &there, 0) == 0) {
        const int failed =
            replace_batch(msa, field, first, end, folder, guard_pipe, paths, path, letters);
        if (failed < end)
            write_rest_one_after_the_other(msa, field, failed, end, path, out, letters);
        return end;
    }
    std::vector<FreshFile> fresh(static_cast<size_t>(count));
    msakit::run_in_parallel(count, bytes, [&](int from, int to) {
        msakit::OutputFile text;
        std::string scratch;
        try {
            text.collect(kFileBytesFirst);
        } catch (const std::bad_alloc &) {
            return;  // these rows go back to the calling thread
        }
        for (int i = from; i < to; ++i) {
            fresh[static_cast<size_t>(i)] = write_fresh_file(
                folder, paths[static_cast<size_t>(i)].c_str(), msa, first + i, text, scratch);
        }
    });
    msakit::OutputFile text;
    text.collect(kFileBytesFirst);
    // The row's file written here, in its place; false when it failed or its file is one made
    // for a later row.
    const auto write_in_place = [&](int i) {
        const int fd = open_in(folder, paths[static_cast<size_t>(i)].c_str(), 0);
        if (fd < 0) return false;
        struct stat status {};
        bool later_file = ::fstat(fd, &status) != 0;
        for (int later = i + 1; later < count && !later_file; ++later) {
            const FreshFile &file = fresh[static_cast<size_t>(later)];
            later_file = file.written != Written::no && file.device == status.st_dev &&
                         file.inode == status.st_ino;
        }
        text.clear();
        if (later_file || !lay_out(msa, first + i, text, letters)) {
            ::close(fd);
            return false;
        }
        return write_over_and_close(fd, status, guard_pipe, text.data(), text.size());
    };
    for (int i = 0; i < count; ++i) {
        name_row_file(msa, first + i, field, path);
        if (fresh[static_cast<size_t>(i)].written == Written::whole || write_in_place(i)) continue;
        for (int later = i + 1; later < count; ++later) {
            if (fresh[static_cast<size_t>(later)].written != Written::no)
                ::unlinkat(folder, paths[static_cast<size_t>(later)].c_str(), 0);
        }
        write_rest_one_after_the_other(msa, field, first + i, end, path, out, letters);
        break;
    }
    return end;
}

// The folder the files go to when other threads may write them: the current directory, or the
// folder an msakit_write_explode call gave; kNoFolder for any other destination, or one thread.
constexpr int kNoFolder = -1;
// Each other thread holds one file's text at a time: rows longer than this are written one
// file after the other, so that the threads never hold several copies of very long rows.
constexpr int kThreadedColumnsMost = 4 << 20;
int folder_for_threads(const MSA *msa) {
    if (msakit::work_threads() < 2 || msa->seqnum < 2 || msa->seqlen > kThreadedColumnsMost)
        return kNoFolder;
    const msakit::OutputDestination *destination = msakit::current_destination();
    if (destination == nullptr) return AT_FDCWD;
    if (destination->kind == msakit::OutputDestination::Kind::folder) return destination->fd;
    return kNoFolder;
}

}  // namespace

extern "C" {

int scan_fasta_name(const char *name, char **field, int k) {
    return scan_field(name, *field, k, true);
}

void writefasta_explode(MSA *msa, int field) {
    // From the heap as it has always been; released however the export ends.
    const msakit::HeapPath heap_path(104, "writefasta_explode");
    char *path = heap_path.get();
    std::string letters;
    // One output file for every row, so its 1 MB buffer is taken once, not once per row.
    msakit::OutputFile out;
    const int folder = folder_for_threads(msa);
    for (int row = 0; row < msa->seqnum;) {
        if (folder == kNoFolder) {
            name_row_file(msa, row, field, path);
            write_named_file(msa, row, path, out, letters);
            ++row;
        } else {
            row = write_batch(msa, field, row, folder, folder != AT_FDCWD, path, out, letters);
        }
    }
}

}  // extern "C"
