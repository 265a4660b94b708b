/* msakit: multiple sequence alignments and distance matrices behind a plain C interface.
 * Records are malloc'ed and released with MSAdestroy/MSAAdestroy (which go through the
 * host's MyFree). The classic functions end the process on failure: a numbered message on
 * stderr and exit status 1. The msakit_ functions at the end of this header do the same work
 * and hand every failure back instead, with the same message, for hosts that must go on. */
#ifndef MSAKIT_H
#define MSAKIT_H

#include <stddef.h>
#include <stdio.h>

#include "msakit_version.h"

#if defined(__GNUC__)
#define MSAKIT_API __attribute__((visibility("default")))
#else
#define MSAKIT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One alignment (rows of residues with names) or one distance matrix between named taxa.
 * Every row buffer holds maxseqlen + 2 bytes; the five per-row arrays cover maxseqnum rows. */
typedef struct MSA {
    char *filename;    /* 4096-byte buffer: the path a reader stored, or "" */
    int isdist;        /* 1 when dist holds a seqnum x seqnum matrix */
    int maxseqnum;     /* rows allocated */
    int maxseqlen;     /* residues allocated per row */
    int seqnum;        /* rows in use */
    int seqlen;        /* columns of the alignment */
    int *checksum;     /* GCG checksum per row; 0 means not computed */
    int multichecksum; /* GCG checksum of the whole alignment; 0 until computed */
    int *deleted;      /* 1 when a row is excluded */
    int *allgap;       /* 1 when the last windowed writer found the row all gaps */
    char **seq;        /* the rows, NUL-terminated */
    char **name;       /* the row names, NUL-terminated */
    double **dist;     /* distance matrix, present only when isdist is 1 */
} MSA;

/* An array of alignments; it owns its records. msaflag is zero-filled and left to the host. */
typedef struct MSAA {
    int msanum;
    int *msaflag;
    MSA **msa;
} MSAA;

/* Layout codes of a distance matrix, as the distance readers report them. */
enum {
    MSA_DIST_UNRECOGNISED = 0,
    MSA_DIST_SQUARE = 1,         /* full square */
    MSA_DIST_UPPER = 2,          /* upper triangle without diagonal */
    MSA_DIST_UPPER_DIAGONAL = 3, /* upper triangle with diagonal */
    MSA_DIST_LOWER = 4,          /* lower triangle without diagonal */
    MSA_DIST_LOWER_DIAGONAL = 5  /* lower triangle with diagonal */
};

/* ---- Version ---------------------------------------------------------------------------- */

/* The version of the library that is loaded, "MAJOR.MINOR.PATCH"; MSAKIT_VERSION_MAJOR,
 * MSAKIT_VERSION_MINOR and MSAKIT_VERSION_PATCH give the headers' own, to compare at run time.
 * The string is the library's own (static: never released). Never fails. */
MSAKIT_API const char *msakit_version(void);

/* ---- Host routines ---------------------------------------------------------------------- */

/* Seven utility routines of the host program. libmsakit.so takes them from the program when
 * it defines them (its definitions come first in the dynamic symbol lookup), otherwise from
 * libmsakit_host.so, which libmsakit.so names as a dependency and finds in its own folder: a
 * host that loads libmsakit.so alone (dlopen, ctypes) needs nothing more. A program that brings
 * its own routines must keep the behaviour below; the library calls MyFree, mystrncpy,
 * strtoupper and strtolower, never the other three. */

/* Releases a block from malloc, calloc or realloc, NULL included, as free does: every record,
 * row, name and buffer the library hands out is released through it. */
MSAKIT_API void MyFree(void *ptr);
/* Copies src into dst with its terminator, n bytes in all at the most: a longer src is cut to
 * n - 1 characters and still terminated (unlike strncpy); n == 0 writes nothing. Nothing is
 * written behind the terminator. Returns dst. */
MSAKIT_API char *mystrncpy(char *dst, const char *src, size_t n);
/* The whole file of stream from its first byte, NUL-terminated, in a block from malloc (the
 * caller releases it with MyFree); a stream that cannot seek is read from where it stands.
 * NULL when memory runs out or the stream cannot be read. */
MSAKIT_API char *slurpfile(FILE *stream);
/* Consumes whitespace and the first other character after it, or stops at the end. */
MSAKIT_API void skipspace(FILE *stream);
/* The size of stream's file in bytes, which it rewinds; -1 when the stream cannot seek,
 * INT_MAX for files of 2 GiB or more. */
MSAKIT_API int getfilesize(FILE *stream);
/* Turn the ASCII letters of text to upper (strtoupper) or lower case (strtolower) in place;
 * every other byte, those of 0x80 and above included, stays as it is. Return text. */
MSAKIT_API char *strtoupper(char *text);
MSAKIT_API char *strtolower(char *text);

/* ---- Records ---------------------------------------------------------------------------- */

/* A new, empty record with a zero-filled 4096-byte filename buffer; the caller owns it.
 * Exits (ERROR59) when memory runs out. */
MSAKIT_API MSA *MSAinit(void);
/* Sizes a record fresh from MSAinit for nseq rows of seqlen residues and names of namelen
 * characters (row buffers of seqlen + 2 bytes, name buffers of namelen + 2); every row, name,
 * flag and checksum starts as 0/"". Exits with ERROR59 when memory runs out, ERROR45 on a
 * negative count.
 * The name capacity (namelen) of the records the library builds: the alignment readers pass
 * the longest name they keep + 1, at least 128; the copies, MSAmerge and MSAcombine2 the same
 * over the names of their source(s) (names cut at 8192 characters). So each name buffer of
 * such a record takes a name of 128 characters, or of any name the record holds + 1: enough
 * for the library's own name rewrites. One exception keeps memory in proportion to the names:
 * when buffers of the longest name for every row would take more than 64 MB beyond four times
 * what buffers fitted to each name take (one very long name among very many rows), each
 * buffer holds its own name + 1 instead, still at least 128 characters. A host that writes
 * longer names sizes a record of its own (MSAinit, MSAalloc) and MSAcpy's into it. */
MSAKIT_API void MSAalloc(MSA *msa, int nseq, int seqlen, int namelen);
/* Adds a zero-filled seqnum x seqnum matrix and sets isdist; returns msa. Exits (ERROR59)
 * when memory runs out. */
MSAKIT_API MSA *DISTalloc(MSA *msa);
/* Releases the distance matrix, if any; isdist keeps its value. */
MSAKIT_API void DISTfree(MSA *msa);
/* A new array of n empty records; the caller owns it. Exits (ERROR79) when memory runs out. */
MSAKIT_API MSAA *MSAAalloc(int n);
/* Releases *msa with everything it owns and sets *msa to NULL; NULL or *msa NULL do nothing. */
MSAKIT_API void MSAdestroy(MSA **msa);
/* Releases *msaa and all its records and sets *msaa to NULL. */
MSAKIT_API void MSAAdestroy(MSAA **msaa);
/* Prints the counts and every row not marked deleted to stdout, then flushes all streams. */
MSAKIT_API void MSAprint(MSA *msa);
/* Prints a banner per slot to stderr and the slot's record with MSAprint. */
MSAKIT_API void MSAmultiprint(MSAA *msaa);

/* ---- Copies ----------------------------------------------------------------------------- */

/* Copies src's rows, names, flags, checksums, counts and filename into dst, which keeps its
 * capacities; names longer than dst's name buffers (or than 8192 characters) are cut to fit.
 * Returns dst. Exits (ERROR43) when dst has fewer rows or columns allocated than src uses. */
MSAKIT_API MSA *MSAcpy(MSA *dst, MSA *src);
/* The four copies below size their name buffers from msa's names (the longest of rows
 * 0..seqnum-1 + 1, at least 128; see MSAalloc) and keep names of up to 8192 characters
 * whole. Each exits (ERROR59) when memory runs out. */
/* A new record whose every column stands factor times in a row (factor >= 0); msa is
 * released and the caller replaces its pointer with the result. Each source row is released
 * as soon as its widened twin is made, so widening holds about the result alone; when memory
 * runs out midway (ERROR59) the rows widened so far are narrowed back into msa, which
 * msakit_mult then leaves as it was. Exits (ERROR44) when the widened length does not fit an
 * int. */
MSAKIT_API MSA *MSAmult(MSA *msa, int factor);
/* A new record with msa's rows, names and flags, without checksums; the caller owns it. */
MSAKIT_API MSA *MSAduplicate(MSA *msa);
/* A new record of only the rows with neither deleted nor allgap set, flags cleared. */
MSAKIT_API MSA *MSAduplicate_noflags(MSA *msa);
/* A new record with msa's names and flags and empty rows; seqlen is the length of msa's
 * row 0. The caller owns it and fills the rows. */
MSAKIT_API MSA *MSAduplicate_empty(MSA *msa);

/* ---- Loading ---------------------------------------------------------------------------- */

/* Recognises the file's format from its first line (at most 254 characters): '>' A2M,
 * "CLUSTAL", "MUSCLE", "PROBCONS", "MSAPROBS" or "Kalign" CLUSTAL, "#NEXUS" in any letter case
 * (readnexd when isnexdist finds a distances block, else readnex), "# STOCKHOLM" Stockholm,
 * two integers PHYLIP alignment, one integer PHYLIP distances (isdist set first),
 * "!!AA_MULTIPLE_ALIGNMENT" or "MSF:" on a later line MSF. Returns a new record filled by that
 * reader; the caller owns it (MSAdestroy). Exits with ERROR5 (unreadable file), ERROR6 followed
 * by ERROR120 (no format recognised; the second names the file and what was looked for) or the
 * chosen reader's reports.
 * Every reader and probe sees a file's text as it would be plain: gzip-compressed input (the
 * bytes 1f 8b first, whatever the name) is unpacked in memory, concatenated members in turn,
 * and a UTF-8 byte-order mark before the first line is dropped. A compressed stream that is cut
 * short (ERROR121) or corrupt (ERROR122) ends the process, as memory running out does
 * (ERROR59 or the reader's own no-memory report). */
MSAKIT_API MSA *getmsa(const char *path);
/* The format getmsa would read path as, from the same tests: "a2m", "clustal", "nexus",
 * "nexus-distances", "stockholm", "phylip", "phylip-distances" or "msf"; NULL when no test holds.
 * The string is the library's own (static: never released). Reads only the first line, and for
 * NEXUS and MSF the probes' pieces. Exits with ERROR5 when the file cannot be read. */
MSAKIT_API const char *msaformat(const char *path);
/* The number of the first line piece (at most 254 characters, counted from 0) that holds
 * "begin" and "distances" in any case; 0 if none does, also for a match in piece 0. Exits with
 * ERROR5 when the file cannot be read. */
MSAKIT_API int isnexdist(const char *path);
/* As isnexdist, for the first piece that holds "MSF:" (case-sensitive). */
MSAKIT_API int ismsf(const char *path);
/* GCG MSF reader: sizes and fills a record fresh from MSAinit (the caller keeps owning it).
 * Rows take the order of the header's Name: lines, names are never cut, '.' and '~' are stored
 * as '-', other residues as they stand; filename holds the path. Exits with ERROR15 (unreadable
 * file), ERROR81 (no "//" line), ERROR82 (no Name: lines), ERROR83 (a row line for an unknown
 * name) or ERROR80 (a row whose length differs from the MSF: length, or the first row's). */
MSAKIT_API void readmsf(const char *path, MSA *msa);
/* Stockholm reader (HMMER, Infernal, Pfam, Rfam, clustalo, Biopython): sizes and fills a record
 * fresh from MSAinit (the caller keeps owning it) from the first alignment of the file, up to
 * its "//" line. Annotation lines (#=GF, #=GS, #=GR, #=GC, any line starting with '#') and blank
 * lines are passed over; a row line is "name residues", and a name seen again continues its
 * row, so rows take the order of their names' first lines. '.' and '-' are stored as '-', other
 * residues as they stand; names are never cut (name capacity: the longest plus one, at least
 * 128); filename holds the path. Exits with ERROR15 (unreadable file), ERROR123 (no
 * "# STOCKHOLM" first line), ERROR124 (no "//" line), ERROR125 (no row before "//"), ERROR126
 * (a row line with more than a name and residues) or ERROR80 (a row whose length differs from
 * the first's). */
MSAKIT_API void readstockholm(const char *path, MSA *msa);
/* A2M/FASTA readers: size and fill a record fresh from MSAinit (the caller keeps owning it).
 * A row starts at a '>' that begins a line; its name is the rest of that line (a CR before the
 * line feed dropped, cut to 8192 characters; name capacity: the longest plus one, at least
 * 128) and its residues every other non-blank byte up to the next such '>'. A file of 1 MiB
 * or more is mapped, not copied, so loading needs about the record's memory and not the
 * file's on top (a file cut shorter by another process while it is read can end the process
 * with SIGBUS, as with any mapped file). reada2m keeps residues as they stand and stores
 * the path in filename; reada2m2 upper-cases them and leaves filename empty. Rows of unequal
 * length that are dotless A2M (HMMER's A2M: every row holds the same number of match
 * characters, upper case and '-', and only letters and '-') are expanded with '.' in the
 * insert columns, placed as HMMER's aligned FASTA places them. Exits with ERROR69
 * (unreadable file), ERROR7 (a row without a name) or ERROR80 (a row whose length differs
 * from the first's, other than dotless A2M). */
MSAKIT_API void reada2m(const char *path, MSA *msa);
MSAKIT_API void reada2m2(const char *path, MSA *msa);
/* CLUSTAL reader: sizes and fills a record fresh from MSAinit (the caller keeps owning it).
 * The first block fixes the rows: it ends at the first blank or conservation line, or, in a
 * file without any, at the next line that starts with the first row's name. The k-th line of
 * each later block continues row k, whose name becomes that line's first token (cut to 33
 * characters). Residues (each line's second token) are upper-cased; lines may be of any
 * length; filename holds the path. Exits with ERROR15 (unreadable file), ERROR010 or ERROR011
 * (no data) or ERROR80 (a block with a missing or extra line, rows of unequal length). */
MSAKIT_API void readaln(const char *path, MSA *msa);
/* PHYLIP alignment reader: sizes and fills a record fresh from MSAinit (the caller keeps owning
 * it) from the first line's row count and length. The file may be interleaved or sequential,
 * with relaxed names (the first word) or strict ones (the first ten characters of the line,
 * blanks inside kept); of the readings that give the declared rows x columns and use the whole
 * file, relaxed interleaved, strict interleaved, relaxed sequential and strict sequential are
 * taken in that order (a first block with indented lines is sequential). Residues (letters,
 * '-', '?', '.') keep their case, names are cut to 129 characters, lines may be of any length,
 * filename stays empty. Writes "\nseqnum:%d seqlen:%d" to stdout. Exits with ERROR15
 * (unreadable file), the no-data report (row count 0 or less), ERROR84 (fewer row lines than
 * rows), ERROR80 (no reading gives rows of the declared length) or ERROR140 (a sequential
 * reading followed by more text). */
MSAKIT_API void readphylip(const char *path, MSA *msa);
/* Keyword scanners over a NUL-terminated text: the value that follows the first occurrence of
 * key (matched exactly, also inside a longer word), past any mix of sep characters and
 * whitespace. They only read the text and print nothing.
 * getvali/getvald: the integer (narrowed from long) or real number there, 0 when there is none;
 *   end (may be NULL) is set past the number, or to text itself when no number was read.
 * getvals: a new string holding the word there (up to the next whitespace, punctuation
 *   included), released by the caller with MyFree; text itself when no word follows (then
 *   nothing is to be released). Running out of memory ends the process (ERROR59).
 * getvalc: the graphic character there, 0 when there is none.
 * The last argument of getvals and getvalc is ignored. */
MSAKIT_API int getvali(char *text, const char *key, char sep, char **end);
MSAKIT_API double getvald(char *text, const char *key, char sep, char **end);
MSAKIT_API char *getvals(char *text, const char *key, char sep, char **unused);
MSAKIT_API char getvalc(char *text, const char *key, char sep, char **unused);
/* NEXUS readers: a DATA or CHARACTERS block (readnex), a DISTANCES block (readnexd). Both take
 * a record fresh from MSAinit, drop bracket comments, lower-case the text and find the block
 * by keyword (never inside a quoted name); names (quoted 'a b' or "a b" names give the text
 * inside, '' read as '; at most 127 characters, longer ones cut) and residues come out in
 * lower case, leave filename empty, and every failure ends the process with a numbered report.
 * LF, CR LF and CR-only line ends are read; END; or ENDBLOCK; closes a block.
 * readnex: ntax rows of exactly nchar characters (the declared gap character and '_' become
 * '-'; the MATCHCHAR character stands for the first row's residue in its column), sequential
 * (rows over several lines) or interleaved; ntax and nchar are taken from the dimensions
 * statement, ntax from the TAXA block when the block gives only nchar. Refused: ntax below 1
 * or nchar below 0 (ERROR85), counts the text cannot hold (ERROR86), rows whose length differs
 * from nchar (ERROR80), a text that ends inside the matrix (ERROR666), a match character
 * without a residue to stand for (ERROR153), transposed, token, unlabelled or continuous
 * matrices (ERROR154). */
MSAKIT_API void readnex(const char *path, MSA *msa);
/* readnexd: the first DISTANCES block. ntax is the first "ntax" anywhere in the text; the
 * layout comes from the block's own "triangle" word ("both", "upper", "lower"; none declared
 * is lower; anything else reads no value) and "nodiagonal", declared before its matrix. Fills
 * ntax rows (empty seq
 * rows, seqlen 0), isdist 1 and the ntax x ntax matrix dist; triangles fill both halves.
 * Refused: a negative ntax or more taxa than the matrix has characters (ERROR87), a row
 * without a name in the matrix (ERROR7), and the missing keywords (ERROR55, ERROR333 with
 * ERROR151, ERROR334, ERROR337). */
MSAKIT_API void readnexd(const char *path, MSA *msa);
/* Reads the rows of a NEXUS distance matrix text (from right after "matrix", len characters or
 * up to its first NUL) into msa: seqnum rows, each a name (a quoted name, or up to whitespace or
 * ';'; cut to 128 characters; msa's names must hold 128 and a terminator) and its values for the
 * layout code format, into dist (seqnum x seqnum). A row without a name ends the process (ERROR7).
 */
MSAKIT_API void nexus_dist(MSA *msa, char *text, int len, int format);
/* PHYLIP distance matrix reader, in any of the five layouts: a first line with the number of
 * taxa n, then per taxon a name (a ten-character field, else the first word) and its values,
 * wrapped onto indented lines or not. Fills a record fresh from MSAinit with n rows (empty seq
 * rows, seqlen 0, names with blanks and '-' inside them turned into '_'), isdist 1 and the
 * n x n matrix dist; prints "\n*** format = %d\n" with the layout code to stdout. Ends the
 * process when the file cannot be opened (ERROR69), n is negative or more than the file's
 * characters (ERROR88), no layout fits the first rows (ERROR72), or a row has no name, too few
 * or too many values, a value that is no number, or the rows are fewer or more than n
 * (ERROR160 to ERROR167). */
MSAKIT_API void readphylipd(const char *path, MSA *msa);
/* The layout code (MSA_DIST_*, 0 when none fits) of a PHYLIP distance text, from the value
 * counts of its first two rows; msa->seqnum is n. The text is read up to len characters or its
 * first NUL, whichever comes first. */
MSAKIT_API int phylip_dist_format(MSA *msa, char *text, int len);
/* Fills names and the distance matrix of msa (seqnum rows, names with room for ten characters
 * and a terminator, dist of seqnum x seqnum) from a PHYLIP distance text of that layout, read
 * up to len characters or its first NUL. Triangles fill both halves; a row without a name ends
 * the process (ERROR160). */
MSAKIT_API void phylip_dist(MSA *msa, char *text, int len, int format);

/* ---- Writing ---------------------------------------------------------------------------- */
/* Each writer appends its format's extension to base (nothing in base is replaced; base may
 * hold at most 255 characters minus the extension) and replaces any earlier file of that name.
 * The windowed writers write columns start .. start+len-1 (0 <= start <= seqlen), leave out rows
 * that hold only '-', '?' or '.' in the window (marking them 1 in allgap, the others 0) and rows
 * marked deleted. Rows shorter than seqlen end where their NUL stands; no NUL is written.
 * Every failure ends the process: ERROR100 for a base name too long, ERROR101 when a write or
 * the close fails (a full disk, a file size limit), ERROR102 for a start outside 0..seqlen or a
 * row outside the record, and the open or allocation message of each writer. */

/* A2M: ">name" lines and the characters as stored, 59 a line; then one empty line. len is not
 * cut, and the all-gap marks cover the uncut window. Open failure: ERROR19. */
MSAKIT_API void writea2m(MSA *msa, int start, int len, const char *base);
/* The one-row forms write only `row` over the whole length with their full writer; afterwards
 * every deleted entry is 0 (earlier flags are not restored). */
MSAKIT_API void writea2m_seq(MSA *msa, int row, const char *base);
/* CLUSTAL W blocks of 60 columns, names in 16 characters and 6 blanks. len is cut to
 * seqlen - start. Names are written whole: a written name longer than 16 widens the field to
 * its length for every row, and whitespace inside a name is written as '_'.
 * Allocation failure ERROR24, open failure ERROR25. */
MSAKIT_API void writealn(MSA *msa, int start, int len, const char *base);
MSAKIT_API void writealn_seq(MSA *msa, int row, const char *base);
/* Interleaved PHYLIP: "rows columns", then blocks of 60 with names of 20 and a blank in the
 * first block. len is cut. Names are written whole (a longer name widens the field for every
 * row: relaxed PHYLIP) and whitespace inside a name is written as '_'.
 * Allocation failure ERROR24, open failure ERROR25. */
MSAKIT_API void writephylip(MSA *msa, int start, int len, const char *base);
/* Strict PHYLIP (extension ".phy") as PHYLIP's own programs (dnadist, protdist, neighbor) read
 * it: the layout of writephylip with every name in exactly 10 characters, padded with blanks,
 * then one blank before the residues (which PHYLIP's programs skip, and which lets RAxML and
 * PhyML read the file too). The names written are those MSAuniquenames(copy, 10)
 * gives over the rows not marked deleted; the record's own names are not changed. allgap holds
 * the all-gap marks of the window afterwards. Allocation failure ERROR24, open failure
 * ERROR25, ERROR175 as MSAuniquenames. */
MSAKIT_API void writephylip_strict(MSA *msa, int start, int len, const char *base);
/* PSI-BLAST style blocks of 60 with names in 30 characters and 6 blanks; names are written
 * whole (a longer name widens the field for every row) and whitespace inside a name is written
 * as '_'. len is cut. The all-gap marks go to deleted, replacing the caller's flags (allgap is
 * left alone), and only they select rows.
 * Allocation failure ERROR23, open failure ERROR25. */
MSAKIT_API void writepsib(MSA *msa, int start, int len, const char *base);
/* NEXUS DATA block ("interleave" as a bare switch), in blocks of 60, with a data type (dna,
 * rna, protein, standard) guessed from the letters (either case) and digits of every row: a
 * protein letter e f i l p q z or a digit, whichever comes first, gives protein or standard;
 * otherwise nucleotides when a c g t u, n and the IUPAC codes r y k m s w b d h v are more than
 * 80 % of the residues and the codes r..v fewer than a c g t u (rna when u occurs and t does
 * not); else protein. Names are written whole, right-aligned in a field of 16 that widens to the
 * longest written name for every row; a name holding a blank, a control byte or one of
 * ()[]{}/\,;:=*'"`+-<>, or an empty one, is written in single quotes with ' doubled. len is cut.
 * Allocation failure ERROR20, open failure ERROR21. */
MSAKIT_API void writenex(MSA *msa, int start, int len, const char *base);
MSAKIT_API void writenex_seq(MSA *msa, int row, const char *base);
/* NEXUS TAXA and DISTANCES blocks (lower triangle with diagonal) of a record with a distance
 * matrix; every row is written, flags ignored; then a line naming the file on stdout. Names are
 * quoted as writenex quotes them and written whole, in the matrix left-aligned in a field of 16
 * that widens to the longest. Open failure ERROR21; ERROR102 for rows without a matrix. */
MSAKIT_API void writenexd(MSA *msa, const char *base);
/* GCG MSF, extension ".msf", of columns start .. start+len-1 (len cut to seqlen - start).
 * Writes "!!NA_MULTIPLE_ALIGNMENT 1.0" when at least 80 % of the letters written are A, C, G,
 * T, U or N (either case), "!!AA_MULTIPLE_ALIGNMENT 1.0" otherwise; the line
 * " <file name> MSF: <len> Type: N|P Check: <sum of the row checksums mod 10000> .."; one
 * " Name: <name> Len: <len> Check: <row checksum> Weight: 1.00" line per row; "//"; then blocks
 * of 50 columns in groups of ten, each under a line of column numbers. Gaps '-' are written as
 * GCG's '.', a row that ends early is filled with '.', and blanks inside a name become '_' (an
 * MSF name is one word); names stand in a field as wide as the longest and are not made
 * distinct. The checksums are GCG's of the rows as written (GCGmsfchecksum over the window).
 * The record changes only in its allgap marks; the caller keeps it. Ends the process on the
 * common writer failures above; open failure ERROR181. */
MSAKIT_API void writemsf(MSA *msa, int start, int len, const char *base);
/* Stockholm, extension ".sto", of columns start .. start+len-1 (len cut to seqlen - start):
 * "# STOCKHOLM 1.0", an empty line, one line per row (its name, blanks inside it written as
 * '_' since a Stockholm name is one word, padded to the longest name plus one blank, then the
 * window's characters as stored, a row that ends early filled with '-'), then "//". Names are
 * not made distinct. The record changes only in its allgap marks. Ends the process on the
 * common writer failures above; open failure ERROR181. */
MSAKIT_API void writestockholm(MSA *msa, int start, int len, const char *base);
/* Aligned FASTA, extension ".fasta", of columns start .. start+len-1 (len cut to
 * seqlen - start): a ">name" line per row (the whole name) and the window's characters as
 * stored, in lines of `width` characters, or on one line when width is 0; a row that ends
 * early is filled with '-'. The record changes only in its allgap marks. A negative width ends
 * the process with ERROR180 before any file is opened; the common writer failures above, and
 * open failure ERROR181. */
MSAKIT_API void writefasta(MSA *msa, int start, int len, int width, const char *base);
/* A square PHYLIP distance matrix, extension ".dist", as PHYLIP's neighbor reads it, from a
 * record with isdist 1 and its matrix: the number of taxa, then per row its name in a field of
 * ten and its seqnum values with six decimals. Names are those MSAuniquenames(copy, 10) gives
 * (cut to ten characters and distinct, blanks as '_'); the record is not changed. Every row is
 * written. Ends the process with ERROR102 for rows without a matrix, ERROR100 or ERROR101 as
 * above, and open failure ERROR181. */
MSAKIT_API void writephylipd(MSA *msa, const char *base);
/* Writes every row to a FASTA file of its own in the current directory, named from field
 * number `field` (from 1) of its name, '|'-separated, plus ".fst" ('/' in the field becomes
 * '_'); the file holds the whole name and the row's letters, 70 a line. Traces the fields on
 * stdout. Allocation failure ERROR104, a file that cannot be opened ERROR103. */
MSAKIT_API void writefasta_explode(MSA *msa, int field);
/* Copies field k (from 1, at most 63 characters) of a '|'-separated name into *field (64 bytes
 * written: the text, then NULs) and returns its length; 0 and the empty text when the name has
 * no such field. Traces every field it looks at on stdout. */
MSAKIT_API int scan_fasta_name(const char *name, char **field, int k);

/* ---- Editing and comparison ------------------------------------------------------------- */

/* Marks deleted every row (not already deleted) whose text equals a later such row over seqlen
 * columns, as exact bytes; in each group of equal rows the last stays. Changes deleted only;
 * returns msa. */
MSAKIT_API MSA *MSAdeldups(MSA *msa);
/* The column removals work in place and return msa. Only '-' is a gap. Each keeps the columns
 * its rule keeps, in order, in every row (deleted rows included), sets seqlen to their number
 * and every row's checksum to 0; names, flags, filename, multichecksum and capacities stay.
 * A row shorter than seqlen is read up to its end only (its missing columns are residues).
 *
 * MSAdelallgaps: inside the column window startcol..endcol (from 1, both included) drops each
 * column whose share of '-' among rows startseq..endseq (from 1, both included, deleted rows
 * too) is above gapfrac. startcol <= 0 means 1, endcol > seqlen means seqlen, startseq <= 0
 * means 1, endseq > seqnum means seqnum. A column window that begins behind its end is empty
 * (nothing dropped); an empty row window counts no gaps (fraction 0: its columns stay unless
 * gapfrac is negative). */
MSAKIT_API MSA *MSAdelallgaps(MSA *msa, int startcol, int endcol, int startseq, int endseq,
                              double gapfrac);
/* Drops the columns that are '-' in every row not marked deleted (all, when every row is). */
MSAKIT_API MSA *MSAdelgap(MSA *msa);
/* Drops the columns that are '-' in every row, deleted rows included. */
MSAKIT_API MSA *MSAmingap(MSA *msa);
/* A new record, owned by the caller, with the rows and names of every alignment of msaa in
 * array order (name buffers sized as the copies size them, over every alignment's names;
 * maxseqlen the common length + 1), then the
 * columns that are '-' in every row dropped (MSAmingap) and repeated rows marked (MSAdeldups);
 * flags and checksums start at 0, filename is empty. The inputs are not changed. An array with
 * no alignments, or with no rows, gives a record of no rows and no columns. Exits with ERROR99
 * when the lengths differ, ERROR110 when the counts do not fit one record. */
MSAKIT_API MSA *MSAmerge(MSAA *msaa);
/* Rewrites every name of rows 0..seqnum-1 (deleted rows too) in place for a ten-character
 * PHYLIP name field: cut after ten characters, whitespace and '|', '*', '-', '.' turned into
 * '_', and each name equal to an earlier one given a decimal counter over its last characters;
 * a name too short to reach the counter's position is first extended with '_' up to it. Name
 * buffers must hold 11 bytes (a name capacity of 9 or more). Returns msa. */
MSAKIT_API MSA *MSAfixnamesphy(MSA *msa);
/* Makes every name of a row not marked deleted at most `width` characters and distinct from the
 * name of every other such row, in place. Whitespace and ( ) : ; , [ ] ' become '_' first (they
 * end a PHYLIP name or break a Newick tree). Then, in row order, a name that fits and has not
 * been seen stays as it is; a name longer than width is cut to width and stays so cut when no
 * other name equals it; every other name (cut or not) becomes the first "<prefix>_<k>", k = 1,
 * 2, ..., that equals no other name, the prefix cut so the whole fits width ("Bacillus_1",
 * "Bacillu_12"). Deleted rows keep their names and are not compared. Name buffers must hold
 * width + 1 bytes (the readers' records hold 128 or more). Returns msa. Exits with ERROR176 for
 * a width below 1, ERROR175 when width is too small for the suffix a repeated name needs. */
MSAKIT_API MSA *MSAuniquenames(MSA *msa, int width);
/* Finds the longest run of equal residues that a row of msa1 shares with a row of msa2 (only
 * '-' is a gap; gaps inside the run may differ between the two rows; deleted rows take part)
 * and returns its number of residues, 0 when there is none. Among runs of that length the first
 * in the order row of msa1, row of msa2, start column in each wins. start1/end1/start2/end2 are
 * set to -1 first; for a run, seq1/seq2 get its rows, start1/start2 its first columns and
 * end1/end2 the columns where its walk stopped, moved back over gaps and the row's end (the
 * unequal residues after the run, or its last match); without one seq1/seq2 are left alone.
 * A row is read up to seqlen or its terminator, whichever comes first. Neither record changes;
 * exits (ERROR59) only when memory runs out. */
MSAKIT_API int MSAseqeq(MSA *msa1, MSA *msa2, int *seq1, int *start1, int *end1, int *seq2,
                        int *start2, int *end2);
/* Joins alignments idx1 (A) and idx2 (B) of the array, which share one sequence in rows ref1 and
 * ref2, into a new record: A's rows then B's, spread so that the shared sequence's residues
 * stand in the same columns, insertions of one alignment as gap columns in the other ('-' only;
 * where both copies hold a gap, A's column comes first). Names are copied, B's copy of the
 * shared sequence is marked deleted, every other flag and checksum is 0. The record in slot
 * dest is released and the array owns the result there. Exits with ERROR115 when the two copies
 * differ once their gaps are removed, ERROR116 when dest is idx1 or idx2, ERROR117 when a row
 * does not hold exactly its record's seqlen characters, ERROR118 for a slot or reference row
 * out of range (or an empty source slot), ERROR119 when the result would exceed an int's
 * count, ERROR59 when memory runs out. The sources are not changed. */
MSAKIT_API void MSAcombine2(MSAA *msaa, int idx1, int idx2, int ref1, int ref2, int dest);
/* The GCG checksum of a row (0 <= row < seqnum): the sum over its seqlen columns of the
 * upper-cased character (a signed byte, as toupper gives it in the C locale) times
 * (column mod 57) + 1, mod 10000 with the sign of the sum; also stored in checksum[row]. The sum
 * runs in 64 bits, so rows of any length give the exact remainder. Exits with ERROR111 when
 * row is outside the record. */
MSAKIT_API int GCGchecksum(MSA *msa, int row);
/* The sum, mod 10000, of the checksums of the rows not marked deleted, computing (and storing)
 * those whose entry is 0 and trusting the others; also stored in multichecksum. */
MSAKIT_API int GCGmultichecksum(MSA *msa);

/* The checksums that MSF files declare, as GCG, EMBOSS and Clustal Omega compute them: as
 * GCGchecksum, but every '-' counts as GCG's gap '.' (the MSF reader stores the file's '.' as
 * '-'). GCGmsfchecksum gives one row's (0 <= row < seqnum, else ERROR111);
 * GCGmsfmultichecksum the sum, mod 10000, over the rows not marked deleted, each computed
 * afresh. Neither stores anything in the record: checksum and multichecksum keep GCGchecksum's
 * values. */
MSAKIT_API int GCGmsfchecksum(MSA *msa, int row);
MSAKIT_API int GCGmsfmultichecksum(MSA *msa);

/* ---- Calls that return errors ----------------------------------------------------------- */
/* The functions above end the process on failure, as they always have. Each msakit_ function
 * below does the same work through the same code and hands the failure back instead: it returns
 * a status, fills the caller's error record, writes nothing to standard output or standard
 * error, and the process goes on. A record or buffer being built when the failure came is
 * released; the caller's records keep what the fatal function would have left in them.
 * Every function is documented in one shape: what it does; its arguments; who owns what it
 * hands out; its result; its errors. The functions may be called from several threads at once
 * as long as no record is shared between them. */

/* What a call gives back. The numbers stay as they are between versions. */
enum msakit_status {
    MSAKIT_OK = 0,         /* the call did its work */
    MSAKIT_E_IO = 1,       /* a file or stream could not be opened, read or written */
    MSAKIT_E_FORMAT = 2,   /* the input is in no format read, or breaks its format's rules */
    MSAKIT_E_MEMORY = 3,   /* memory ran out */
    MSAKIT_E_ARGUMENT = 4  /* the arguments or the records do not allow the call */
};

/* A failure as the fatal function would have reported it. */
typedef struct msakit_error {
    int status;  /* the status the call returned */
    int number;  /* the number of the first report (ERROR<number>), 0 for a report without one */
    long line;   /* the line of the input (from 1) the report is about, 0 when not known */
    char *text;  /* exactly what the fatal function writes to standard error: its perror line,
                  * when it has one, and its numbered report(s), NUL-terminated */
    char *file;  /* the file, stream or buffer name the call read or wrote; "" for none */
} msakit_error;

/* An error record with nothing in it; every record starts so. */
#define MSAKIT_ERROR_INIT {0, 0, 0, NULL, NULL}

/* msakit_error_clear: releases what a failed call put in an error record and empties it.
 * Arguments: err, a record that starts as MSAKIT_ERROR_INIT (NULL does nothing).
 * Ownership: text and file belong to the record until it is cleared; every msakit_ call that is
 *   given the record clears it first, so one record may serve a whole loop of calls.
 * Result: none. Errors: none. */
MSAKIT_API void msakit_error_clear(msakit_error *err);

/* msakit_status_text: a short English name of a status ("input/output", "format" ...).
 * Arguments: status, an msakit_status. Ownership: the library's static string.
 * Result: the name; "unknown status" for a number no call returns. Errors: none. */
MSAKIT_API const char *msakit_status_text(int status);

/* msakit_set_progress: where the progress lines go that the fatal functions write to standard
 * output (the PHYLIP reader's "\nseqnum:%d seqlen:%d", the PHYLIP distance reader's
 * "\n*** format = %d\n", writenexd's "written out" line, the field[k] traces of the FASTA
 * name splitter). The msakit_ functions hand each line to `progress` instead, or drop it.
 * Arguments: progress, called with the line's exact text and `user` (NULL: lines are dropped,
 *   which is how the library starts); user, passed through untouched.
 * Ownership: the line is the library's, valid during the call only.
 * Result: none. Errors: none. The setting holds for every thread; progress is called on the
 *   thread of the call that writes the line. */
typedef void (*msakit_progress_fn)(const char *line, void *user);
MSAKIT_API void msakit_set_progress(msakit_progress_fn progress, void *user);

/* ---- Formats by name ---- */

/* One format the library reads or writes. */
typedef struct msakit_format {
    const char *name;      /* the name the calls take, e.g. "clustal" */
    const char *aliases;   /* further names, blank-separated ("aln"), or "" */
    const char *extension; /* for written files, e.g. ".aln"; "" for input formats */
    int distances;         /* 1 for distance matrix formats */
} msakit_format;

/* msakit_input_formats / msakit_output_formats: the formats the read and write calls take.
 * Arguments: count, set to the number of entries (may be NULL).
 * Ownership: the library's static table. Result: the first entry. Errors: none. */
MSAKIT_API const msakit_format *msakit_input_formats(int *count);
MSAKIT_API const msakit_format *msakit_output_formats(int *count);

/* msakit_input_format / msakit_output_format: the format a name or an alias stands for, in any
 * letter case ("FASTA" reads as "a2m"). Arguments: name. Ownership: the library's static table.
 * Result: the entry, or NULL when no format has that name. Errors: none. */
MSAKIT_API const msakit_format *msakit_input_format(const char *name);
MSAKIT_API const msakit_format *msakit_output_format(const char *name);

/* ---- Reading ---- */

/* msakit_read_path / msakit_read_fd / msakit_read_memory: read one alignment or distance matrix
 * from a file, from an open file descriptor (standard input, a pipe, a socket: read to its end
 * from where it stands, and left open) or from bytes in memory.
 * Arguments:
 *   path, or fd and name, or data, size and name: the input. name is what messages and the
 *     record's filename call it (NULL: "standard input" for fd 0, "<fd N>" for another
 *     descriptor, "<memory>" for memory). gzip-compressed input is unpacked, a UTF-8
 *     byte-order mark dropped, as for files.
 *   format: NULL to recognise the format as getmsa does (getmsa's own reports), or an input
 *     format's name or alias to read the input with that reader (its own reports, as when the
 *     reader is called by itself).
 *   msa: set to the new record on success, to NULL on failure.
 *   format_read: when not NULL, set to the name of the format read (the library's static
 *     string), NULL on failure.
 *   err: the error record (may be NULL).
 * Ownership: the caller owns *msa and releases it with MSAdestroy; the input is not kept.
 * Result: MSAKIT_OK, or the failure's status.
 * Errors: those of getmsa or of the reader named; MSAKIT_E_ARGUMENT (ERROR130) for a format
 *   name no reader has. The line of the error is set where the report names one. */
MSAKIT_API int msakit_read_path(const char *path, const char *format, MSA **msa,
                                const char **format_read, msakit_error *err);
MSAKIT_API int msakit_read_fd(int fd, const char *name, const char *format, MSA **msa,
                              const char **format_read, msakit_error *err);
MSAKIT_API int msakit_read_memory(const void *data, size_t size, const char *name,
                                  const char *format, MSA **msa, const char **format_read,
                                  msakit_error *err);

/* msakit_detect_path / msakit_detect_memory: the format getmsa would read the input as.
 * Arguments: path, or data, size and name (as for reading); format, set to the format's name
 *   or to NULL when no test holds (that is not a failure); err.
 * Ownership: the name is the library's static string. Result: MSAKIT_OK or the failure's.
 * Errors: MSAKIT_E_IO (ERROR5) for an input that cannot be read; a compressed input cut short
 *   or corrupt (ERROR121, ERROR122). */
MSAKIT_API int msakit_detect_path(const char *path, const char **format, msakit_error *err);
MSAKIT_API int msakit_detect_memory(const void *data, size_t size, const char *name,
                                    const char **format, msakit_error *err);

/* ---- Writing ---- */

/* Which part of a record a write call writes, and how. */
typedef struct msakit_write_options {
    int start; /* the window's first column, from 0 (0 <= start <= seqlen) */
    int len;   /* the window's columns; negative: up to the alignment's end */
    int row;   /* negative: every row the writer writes; else the one-row form: only this row,
                * over the whole length, as writea2m_seq does (deleted flags are 0 after); start
                * must then be 0 and len negative */
    int width; /* characters per line of "fasta" output, 0 for one line; other formats ignore it */
    int keep_existing; /* msakit_write_path: 1 refuses to replace an existing file or symbolic
                        * link at the path (ERROR133), checked as the finished file is put in
                        * place, so nothing made meanwhile is replaced; a device or FIFO is
                        * written all the same, as the shell's noclobber does. 0 replaces. */
    const char *name;  /* msakit_write_memory: what messages and MSF's header line call the
                        * buffer (NULL: "<memory>"); the other calls ignore it */
} msakit_write_options;

/* The whole alignment, every row, FASTA lines of 60, an existing file replaced. */
#define MSAKIT_WRITE_OPTIONS_INIT {0, -1, -1, 60, 0, NULL}

/* msakit_write_path / msakit_write_fd / msakit_write_memory: write a record in one of the
 * output formats, exactly the bytes its writer writes, to a path (as given: no extension is
 * added), to an open file descriptor (left open) or to a new buffer in memory.
 * Arguments:
 *   msa: the record; the writers change only its allgap marks (writepsib its deleted flags,
 *     the one-row form every deleted flag), as the fatal writers do.
 *   path, or fd and name, or data and size: the output. A path is written under a temporary
 *     name in its folder (".<file name>.<12 characters>", created with the mode open(2) gives
 *     a new file; an existing file's permissions are kept) and renamed into place once the
 *     file is complete, so a failure never leaves a partial or a temporary file and a symbolic
 *     link at path is replaced, not followed. A device or FIFO at path (/dev/null, /dev/stdout)
 *     is written directly; a folder is refused. name is what messages call the descriptor
 *     (NULL: "standard output" for fd 1, "<fd N>" otherwise); the bytes go to the descriptor
 *     from where it stands, past anything the host still holds in a stdio buffer on it (call
 *     fflush first). A descriptor set non-blocking is waited for. A write to a pipe whose
 *     reader has gone fails with ERROR101 (EPIPE): SIGPIPE is held back during the writes.
 *   format: an output format's name or alias, in any letter case (msakit_output_formats).
 *   options: the window and rows (NULL: MSAKIT_WRITE_OPTIONS_INIT).
 *   err: the error record (may be NULL).
 * Ownership: *data is a block from malloc, NUL-terminated behind its *size bytes, that the
 *   caller releases with MyFree; *data is NULL and *size 0 on failure.
 * Result: MSAKIT_OK, or the failure's status.
 * Errors: those of the format's writer, with the path or name in place of the base name
 *   plus extension (MSF's header line and writenexd's "written out" line name it too);
 *   MSAKIT_E_ARGUMENT: ERROR131 for a format name no writer has, ERROR132 for a window or a
 *   one-row form of a distance format, ERROR134 for a one-row form given a window, ERROR135
 *   for a one-row form of "psib" (its writer chooses the rows itself), ERROR138 for a NULL
 *   argument; MSAKIT_E_IO: ERROR133 for an existing file kept (keep_existing), ERROR136 for
 *   a finished file that cannot be renamed into place; MSAKIT_E_MEMORY: ERROR59 when the
 *   buffer cannot grow. */
MSAKIT_API int msakit_write_path(MSA *msa, const char *path, const char *format,
                                 const msakit_write_options *options, msakit_error *err);
MSAKIT_API int msakit_write_fd(MSA *msa, int fd, const char *name, const char *format,
                               const msakit_write_options *options, msakit_error *err);
MSAKIT_API int msakit_write_memory(MSA *msa, const char *format,
                                   const msakit_write_options *options, char **data, size_t *size,
                                   msakit_error *err);

/* msakit_write_explode: writefasta_explode into a folder of the caller's choosing.
 * Arguments: msa; field, as for writefasta_explode; folder, where the files go (NULL or "": the
 *   current folder); err. Ownership: nothing is handed out. Result: MSAKIT_OK or the failure's.
 * Errors: those of writefasta_explode, naming each file as "<folder>/<file>"; MSAKIT_E_IO
 *   (ERROR137) for a folder that cannot be opened; ERROR138 for a NULL record. The field
 *   traces go to the progress callback. */
MSAKIT_API int msakit_write_explode(MSA *msa, int field, const char *folder, msakit_error *err);

/* ---- Records, copies and edits ---- */
/* Each does what the function in its comment does, with that function's reports as errors;
 * out-arguments are set only on success. Records handed out are the caller's (MSAdestroy). */

MSAKIT_API int msakit_new(int nseq, int seqlen, int namelen, MSA **msa,
                          msakit_error *err);                                  /* MSAinit+MSAalloc */
MSAKIT_API int msakit_alloc_distances(MSA *msa, msakit_error *err);            /* DISTalloc */
MSAKIT_API int msakit_array_new(int n, MSAA **msaa, msakit_error *err);         /* MSAAalloc */
MSAKIT_API int msakit_copy(MSA *dst, MSA *src, msakit_error *err);              /* MSAcpy */
MSAKIT_API int msakit_mult(MSA *msa, int factor, MSA **result, msakit_error *err); /* MSAmult;
                                    msa is released on success only */
MSAKIT_API int msakit_duplicate(MSA *msa, MSA **copy, msakit_error *err);      /* MSAduplicate */
MSAKIT_API int msakit_duplicate_noflags(MSA *msa, MSA **copy,
                                        msakit_error *err); /* MSAduplicate_noflags */
MSAKIT_API int msakit_duplicate_empty(MSA *msa, MSA **copy,
                                      msakit_error *err); /* MSAduplicate_empty */
MSAKIT_API int msakit_deldups(MSA *msa, msakit_error *err);                    /* MSAdeldups */
MSAKIT_API int msakit_delallgaps(MSA *msa, int startcol, int endcol, int startseq, int endseq,
                                 double gapfrac, msakit_error *err);           /* MSAdelallgaps */
MSAKIT_API int msakit_delgap(MSA *msa, msakit_error *err);                     /* MSAdelgap */
MSAKIT_API int msakit_mingap(MSA *msa, msakit_error *err);                     /* MSAmingap */
MSAKIT_API int msakit_merge(MSAA *msaa, MSA **merged, msakit_error *err);      /* MSAmerge */
/* msakit_merge_moving: the record msakit_merge makes, built from the array's own row and name
 * buffers instead of copies of them, so that merging takes no second copy of the alignments.
 * The result matches msakit_merge's field for field (rows, names, flags, counts, capacities:
 * a buffer without the room a copy would have is grown). Each record of msaa gives up its rows
 * and is left with none (seqnum and maxseqnum 0), even when the call then fails for want of
 * memory; a record that several slots hold gives copies to all but its last slot. An array
 * holding a distance record, or a record whose counts are damaged (seqnum negative or above
 * maxseqnum), is merged by copying and left unchanged. Errors: those of MSAmerge (ERROR99,
 * ERROR110 before any record is touched; ERROR59). */
MSAKIT_API int msakit_merge_moving(MSAA *msaa, MSA **merged, msakit_error *err);
MSAKIT_API int msakit_fixnamesphy(MSA *msa, msakit_error *err);                /* MSAfixnamesphy */
MSAKIT_API int msakit_uniquenames(MSA *msa, int width, msakit_error *err);     /* MSAuniquenames */

/* The longest common run of MSAseqeq: length 0 and every other field -1 when there is none. */
typedef struct msakit_segment {
    int length;
    int seq1, start1, end1;
    int seq2, start2, end2;
} msakit_segment;
MSAKIT_API int msakit_seqeq(MSA *msa1, MSA *msa2, msakit_segment *segment,
                            msakit_error *err);                                /* MSAseqeq */
MSAKIT_API int msakit_combine2(MSAA *msaa, int idx1, int idx2, int ref1, int ref2, int dest,
                               msakit_error *err);                             /* MSAcombine2 */
/* msakit_combine_moving: the record msakit_combine2 places in slot dest, built from the two
 * sources' own row and name buffers instead of copies of them, so that combining takes no second
 * copy of the alignments. Rows, names, flags and counts match msakit_combine2's, but for
 * maxseqlen, which is the combined length (seqlen) instead of LA + LB, each row buffer holding
 * maxseqlen + 2 bytes. The records of slots idx1 and idx2 give up their rows and are left with
 * none (seqnum and maxseqnum 0), even when the call then fails for want of memory (any other slot
 * holding one of them sees the same empty record). The same record in both slots, a distance
 * record, or a record whose counts are damaged (seqnum negative or above maxseqnum) is combined
 * by copying and left unchanged. Errors: those of MSAcombine2 (ERROR115 to ERROR119 before any
 * record is touched; ERROR59). */
MSAKIT_API int msakit_combine_moving(MSAA *msaa, int idx1, int idx2, int ref1, int ref2, int dest,
                                     msakit_error *err);
MSAKIT_API int msakit_checksum(MSA *msa, int row, int *sum, msakit_error *err); /* GCGchecksum */
MSAKIT_API int msakit_multichecksum(MSA *msa, int *sum,
                                    msakit_error *err); /* GCGmultichecksum */
MSAKIT_API int msakit_msfchecksum(MSA *msa, int row, int *sum,
                                  msakit_error *err); /* GCGmsfchecksum */
MSAKIT_API int msakit_msfmultichecksum(MSA *msa, int *sum,
                                       msakit_error *err); /* GCGmsfmultichecksum */

#ifdef __cplusplus
}
#endif

#endif /* MSAKIT_H */
