// The profile (INI) file behaviours as one table of cases, and the check that runs a case; shared
// unchanged by the portable functions' tests and, under Wine, the tests of kernel32's own.
#ifndef LUNOXA_PROFILE_CASES_H
#define LUNOXA_PROFILE_CASES_H

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>

namespace profile_cases {

// A file's bytes before or after a case (NUL bytes included), or its absence.
struct FileText {
    // kAsBefore has a meaning only for the state after a case, where RunCase replaces it with the
    // case's before.
    enum Kind { kAbsent, kBytes, kAsBefore } kind;
    // Filled for kBytes only. The view points into a string literal, which lives as long as the
    // program, so the table owns no memory.
    std::string_view bytes;
};
// As a starting state it makes RunCase write nothing; as a final state it demands that the file
// still does not exist.
constexpr FileText kNoFile{FileText::kAbsent, {}};
// RunCase compares the file with its starting bytes, so a read that rewrites the file fails the
// case even if its result is right.
constexpr FileText kUnchanged{FileText::kAsBefore, {}};
// Takes the literal as an array so that its length comes from the type. Through a plain pointer
// the length would end at the first NUL, and NulByteEndsValue would lose most of its file.
template <std::size_t N>
constexpr FileText File(const char (&bytes)[N]) {
    // Leaves off the NUL that ends the literal: "[X]\r\nA=3\r\n" has N = 11 and gives 10 bytes.
    // File("") is an existing file of no bytes, which is not the same as kNoFile.
    return {FileText::kBytes, std::string_view(bytes, N - 1)};
}

// kEnd must stay first: its value of 0 is what the unfilled steps of a Case are initialised to,
// and that is how RunCase finds the end of a short list.
enum class Op { kEnd, kRead, kWrite, kDelete };  // kDelete writes a null value

// One call: a read with its fallback and buffer size, or a write of text.
struct Step {
    Op op;
    const char* section;
    const char* key;
    // RunCase passes a null value for kDelete whatever stands here.
    const char* text;        // the fallback (may be null) or the value written
    // Counts the terminating NUL, so a read has room for size - 1 bytes of text. It may be 0.
    unsigned long size;      // a read's buffer size
    // Not compared when size is 0, as there is then no room even for the NUL. Null for writes and
    // deletes.
    const char* result;      // the text a read leaves in the buffer
    // For writes and deletes RunCase only tells zero from nonzero.
    unsigned long returns;   // a read's count of bytes; 1 for a write that succeeds
};
// The result's length and returns must agree, as RunCase checks the count against both. With 12345
// in the file, a size of 5 leaves "1234" and returns 4; a size of 6 fits the whole value and
// returns 5.
constexpr Step Read(const char* section, const char* key, const char* fallback, unsigned long size,
                    const char* result, unsigned long returns) {
    return {Op::kRead, section, key, fallback, size, result, returns};
}
constexpr Step Write(const char* section, const char* key, const char* value) {
    return {Op::kWrite, section, key, value, 0, nullptr, 1};
}
// Expects success, like Write. The table holds deletes to this even when the key is not there or
// there is no file at all.
constexpr Step Delete(const char* section, const char* key) {
    return {Op::kDelete, section, key, nullptr, 0, nullptr, 1};
}

// The longest case, NoFileSixWritesCreateWindowSection, fills all six steps. A case with more
// steps does not compile until this is raised.
constexpr std::size_t kMaxSteps = 6;

struct Case {
    // Also has to be unique in the table, since CaseName turns it into the name of a parameterised
    // test.
    const char* name;  // the test's name: letters and digits only
    FileText before;
    // All steps work on the same file, so a read sees what the writes before it left behind. Steps
    // that are not given are zero, which is kEnd.
    Step steps[kMaxSteps];  // run in order up to the first kEnd
    // Compared byte for byte, so line endings, the order of keys and untouched comments are part
    // of the expectation.
    FileText after;         // the whole file once the steps have run
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure would show the struct's raw bytes.
inline void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
inline std::string CaseName(const ::testing::TestParamInfo<Case>& param) { return param.param.name; }

// A 300-byte value; a buffer of 256 bytes holds its first 255.
#define PROFILE_CASES_D10 "0123456789"
// Macros and not constants, because File needs a single literal and only adjacent literals are
// joined by the compiler. They are undefined again after the table.
#define PROFILE_CASES_D50 PROFILE_CASES_D10 PROFILE_CASES_D10 PROFILE_CASES_D10 PROFILE_CASES_D10 PROFILE_CASES_D10
#define PROFILE_CASES_D250 PROFILE_CASES_D50 PROFILE_CASES_D50 PROFILE_CASES_D50 PROFILE_CASES_D50 PROFILE_CASES_D50

// Each row gives the name, the file before, the steps and the file after. Some results are easy to
// misjudge. The fallback "fb \t " loses only its last space, because the tab stops the trimming,
// and leaves 4 bytes. The value "a"b" loses just its outer quotes and gives a"b. In
// NulByteEndsValue key B keeps its opening quote, since the closing one lies behind the NUL. When
// adding bytes after \0, avoid a digit from 0 to 7 there: it would become part of the escape.
inline constexpr Case kCases[] = {
    // Reading: the fallback.
    {"NoFileReadGivesFallback", kNoFile, {Read("Window", "Top", "fb", 256, "fb", 2)}, kNoFile},
    {"NoFileNullFallbackGivesEmpty", kNoFile, {Read("Window", "Top", nullptr, 16, "", 0)}, kNoFile},
    {"MissingSectionOrKeyGivesFallback",
     File("[Window]\r\nTop=1\r\n"),
     {Read("Picture", "Top", "fb", 16, "fb", 2), Read("Window", "Left", "fb", 16, "fb", 2)},
     kUnchanged},
    {"FallbackLosesTrailingSpacesOnly",
     kNoFile,
     {Read("Window", "Top", "fb  ", 16, "fb", 2), Read("Window", "Top", "  fb  ", 16, "  fb", 4),
      Read("Window", "Top", "fb\t", 16, "fb\t", 3), Read("Window", "Top", "fb \t ", 16, "fb \t", 4)},
     kNoFile},
    {"FallbackOfSpacesKeepsOne",
     kNoFile,
     {Read("Window", "Top", "   ", 16, " ", 1), Read("Window", "Top", "", 16, "", 0)},
     kNoFile},
    {"FallbackCutToBuffer",
     kNoFile,
     {Read("Window", "Top", "0123456789", 5, "0123", 4), Read("Window", "Top", "a b  ", 3, "a ", 2)},
     kNoFile},

    // Reading: the buffer.
    {"LongValueCutTo255",
     File("[Window]\r\nTop=" PROFILE_CASES_D250 PROFILE_CASES_D50 "\r\nLeft=5\r\n"),
     {Read("Window", "Top", "fb", 256, PROFILE_CASES_D250 "01234", 255), Read("Window", "Left", "fb", 256, "5", 1)},
     kUnchanged},
    {"ValueCutToSizeLessOne",
     File("[Window]\r\nTop=12345\r\n"),
     {Read("Window", "Top", "fb", 6, "12345", 5), Read("Window", "Top", "fb", 5, "1234", 4),
      Read("Window", "Top", "fb", 1, "", 0), Read("Window", "Top", "fb", 0, "", 0)},
     kUnchanged},
    {"HalfFalseReadsFalse",
     File("[Window]\r\nHalf=False\r\nFront=True\r\n"),
     {Read("Window", "Half", "True", 256, "False", 5), Read("Window", "Front", "False", 256, "True", 4)},
     kUnchanged},

    // Reading: names and values.
    {"NamesIgnoreCase",
     File("[wInDoW]\r\ntOp=7\r\n"),
     {Read("WINDOW", "TOP", "fb", 16, "7", 1), Read("window", "top", "fb", 16, "7", 1)},
     kUnchanged},
    {"BlanksAroundNamesAndValuesIgnored",
     File(" \t[ \t Window \t]\r\n \t Top \t = \t 12 \t \r\n"),
     {Read("Window", "Top", "fb", 16, "12", 2), Read(" Window\t", "\tTop ", "fb", 16, "12", 2)},
     kUnchanged},
    {"BlanksInsideNamesCount",
     File("[Win dow]\r\nT op=1\r\n"),
     {Read("Win dow", "T op", "fb", 16, "1", 1), Read("Win  dow", "T op", "fb", 16, "fb", 2),
      Read("Window", "Top", "fb", 16, "fb", 2)},
     kUnchanged},
    {"ValueKeepsLaterEquals", File("[W]\r\nA=a=b\r\n"), {Read("W", "A", "fb", 16, "a=b", 3)}, kUnchanged},
    {"EmptyValueIsNotFallback",
     File("[W]\r\nA=\r\nB= \t \r\n"),
     {Read("W", "A", "fb", 16, "", 0), Read("W", "B", "fb", 16, "", 0)},
     kUnchanged},
    {"MatchingQuotesRemoved",
     File("[W]\r\nA=\"a\"\r\nB='a'\r\nC= \"a b\" \r\nD=\"\"\r\nE=\" x \"\r\nF=''\r\n"),
     {Read("W", "A", "fb", 16, "a", 1), Read("W", "B", "fb", 16, "a", 1), Read("W", "C", "fb", 16, "a b", 3),
      Read("W", "D", "fb", 16, "", 0), Read("W", "E", "fb", 16, " x ", 3), Read("W", "F", "fb", 16, "", 0)},
     kUnchanged},
    {"UnmatchedQuotesKept",
     File("[W]\r\nA=\"a\r\nB='a\"\r\nC=\"a\"x\r\nD=\"\r\nE=a\"\r\nF=\"a\"b\"\r\n"),
     {Read("W", "A", "fb", 16, "\"a", 2), Read("W", "B", "fb", 16, "'a\"", 3), Read("W", "C", "fb", 16, "\"a\"x", 4),
      Read("W", "D", "fb", 16, "\"", 1), Read("W", "E", "fb", 16, "a\"", 2), Read("W", "F", "fb", 16, "a\"b", 3)},
     kUnchanged},
    {"QuotesRemovedBeforeCut",
     File("[W]\r\nA=\"abcdef\"\r\n"),
     {Read("W", "A", "fb", 4, "abc", 3)},
     kUnchanged},
    {"DuplicateKeyGivesFirst",
     File("[W]\r\nA=1\r\na=2\r\n"),
     {Read("W", "A", "fb", 16, "1", 1)},
     kUnchanged},
    {"DuplicateSectionGivesFirstOnly",
     File("[W]\r\nA=1\r\n[Other]\r\nB=0\r\n[w]\r\nA=2\r\nC=3\r\n"),
     {Read("W", "A", "fb", 16, "1", 1), Read("W", "C", "fb", 16, "fb", 2), Read("Other", "B", "fb", 16, "0", 1)},
     kUnchanged},
    {"CommentsAndNoInlineComments",
     File("; Top=1\r\n[W]\r\n; Top=2\r\nTop=;x\r\nLeft=5 ; five\r\n"),
     {Read("W", "Top", "fb", 16, ";x", 2), Read("W", "Left", "fb", 16, "5 ; five", 8)},
     kUnchanged},
    {"SectionHeaderBlanksAndTrailingText",
     File("[ name ] trailing text\r\nTop=1\r\n"),
     {Read("name", "Top", "fb", 16, "1", 1)},
     kUnchanged},
    {"SectionNameRunsToLastBracket",
     File("[Win]dow] x\r\nA=1\r\n"),
     {Read("Win]dow", "A", "fb", 16, "1", 1), Read("Win", "A", "fb", 16, "fb", 2)},
     kUnchanged},
    {"UnclosedHeaderIsNoSection",
     File("[A]\r\nX=1\r\n[Window\r\nTop=1\r\n"),
     {Read("A", "Top", "fb", 16, "1", 1), Read("Window", "Top", "fb", 16, "fb", 2)},
     kUnchanged},
    {"KeysBeforeFirstSectionBelongToNone",
     File("Top=0\r\n[Window]\r\nLeft=1\r\n"),
     {Read("Window", "Top", "fb", 16, "fb", 2), Read("Window", "Left", "fb", 16, "1", 1)},
     kUnchanged},
    {"CrLfLineEndings",
     File("[Window]\r\nTop=1\r\nLeft=2\r\n"),
     {Read("Window", "Top", "fb", 16, "1", 1), Read("Window", "Left", "fb", 16, "2", 1)},
     kUnchanged},
    {"LfLineEndings",
     File("[Window]\nTop=1\nLeft=2\n"),
     {Read("Window", "Top", "fb", 16, "1", 1), Read("Window", "Left", "fb", 16, "2", 1)},
     kUnchanged},
    {"CrLineEndings",
     File("[Window]\rTop=1\rLeft=2"),
     {Read("Window", "Top", "fb", 16, "1", 1), Read("Window", "Left", "fb", 16, "2", 1)},
     kUnchanged},
    {"MixedLineEndings",
     File("[Window]\r\r\nTop=1\n\rLeft=2\r\n\nWidth=3"),
     {Read("Window", "Top", "fb", 16, "1", 1), Read("Window", "Left", "fb", 16, "2", 1),
      Read("Window", "Width", "fb", 16, "3", 1)},
     kUnchanged},
    {"LineWithoutEqualsIsNoKey",
     File("[W]\r\nTop\r\nLeft=2\r\n"),
     {Read("W", "Top", "fb", 16, "fb", 2), Read("W", "Left", "fb", 16, "2", 1)},
     kUnchanged},
    {"NulByteEndsValue",
     File("[W]\r\nA=ab\0cd\r\nB=\"ab\0cd\"\r\nC=2\r\n"),
     {Read("W", "A", "fb", 16, "ab", 2), Read("W", "B", "fb", 16, "\"ab", 3), Read("W", "C", "fb", 16, "2", 1)},
     kUnchanged},

    // Writing: new files, sections and keys.
    {"NoFileSixWritesCreateWindowSection",
     kNoFile,
     {Write("Window", "Top", "1200"), Write("Window", "Left", "2400"), Write("Window", "Width", "6000"),
      Write("Window", "Height", "4500"), Write("Window", "Half", "False"), Write("Window", "Front", "True")},
     File("[Window]\r\nTop=1200\r\nLeft=2400\r\nWidth=6000\r\nHeight=4500\r\nHalf=False\r\nFront=True\r\n")},
    {"EmptyFileWriteAddsSection", File(""), {Write("X", "A", "3")}, File("[X]\r\nA=3\r\n")},
    {"NewSectionAppendedAtEnd",
     File("; Lunoxa\r\n[Window]\r\nTop=1\r\n"),
     {Write("Picture", "FileName", "C:\\a.bmp"), Read("Picture", "FileName", "fb", 256, "C:\\a.bmp", 8)},
     File("; Lunoxa\r\n[Window]\r\nTop=1\r\n[Picture]\r\nFileName=C:\\a.bmp\r\n")},
    {"NewSectionAfterKeysOfNoSection", File("X=1\r\n"), {Write("A", "X", "3")}, File("X=1\r\n[A]\r\nX=3\r\n")},
    {"NewKeyBeforeNextSection",
     File("[Window]\r\nTop=1\r\n[Picture]\r\nRate=5\r\n"),
     {Write("Window", "Left", "2")},
     File("[Window]\r\nTop=1\r\nLeft=2\r\n[Picture]\r\nRate=5\r\n")},
    {"NewKeyAfterSectionsLastLine",
     File("[Window]\r\nTop=1\r\n; note\r\nnoeq\r\n[Picture]\r\nRate=5\r\n"),
     {Write("Window", "Left", "2")},
     File("[Window]\r\nTop=1\r\n; note\r\nnoeq\r\nLeft=2\r\n[Picture]\r\nRate=5\r\n")},
    {"NewKeyInEmptySection",
     File("[A]\r\n[B]\r\nY=2\r\n"),
     {Write("a", "Z", "3")},
     File("[A]\r\nZ=3\r\n[B]\r\nY=2\r\n")},
    {"NewKeyGoesToFirstOfDuplicateSections",
     File("[W]\r\nA=1\r\n[W]\r\nB=2\r\n"),
     {Write("W", "B", "3"), Read("W", "B", "fb", 16, "3", 1)},
     File("[W]\r\nA=1\r\nB=3\r\n[W]\r\nB=2\r\n")},

    // Writing: existing keys.
    {"ReplaceInPlaceKeepsOtherLines",
     File("; Lunoxa settings\r\n[Window]\r\nTop=1\r\n; in twips\r\nLeft=2\r\n"
          "[Picture]\r\nFileName=C:\\pics\\a b.bmp\r\nRate=50\r\n"),
     {Write("Window", "Left", "300")},
     File("; Lunoxa settings\r\n[Window]\r\nTop=1\r\n; in twips\r\nLeft=300\r\n"
          "[Picture]\r\nFileName=C:\\pics\\a b.bmp\r\nRate=50\r\n")},
    {"ReplaceKeepsFileSpelling",
     File("[window]\r\ntop=1\r\n"),
     {Write("WINDOW", "TOP", "7")},
     File("[window]\r\ntop=7\r\n")},
    {"ReplaceFirstOfDuplicateKeys",
     File("[W]\r\nA=1\r\nA=2\r\n"),
     {Write("W", "A", "3")},
     File("[W]\r\nA=3\r\nA=2\r\n")},
    {"EmptyValueWriteKeepsKey",
     File("[Window]\r\nTop=1\r\n"),
     {Write("Window", "Top", ""), Write("Window", "Left", ""), Read("Window", "Top", "fb", 16, "", 0)},
     File("[Window]\r\nTop=\r\nLeft=\r\n")},
    {"QuotedValueWrittenAsGiven",
     File("[W]\r\nA=1\r\n"),
     {Write("W", "A", "\"q\""), Read("W", "A", "fb", 16, "q", 1)},
     File("[W]\r\nA=\"q\"\r\n")},
    {"NullValueDeletesKey",
     File("[W]\r\nA=1\r\nB=2\r\n"),
     {Delete("W", "A"), Read("W", "A", "fb", 16, "fb", 2), Delete("W", "C")},
     File("[W]\r\nB=2\r\n")},
    {"NullValueWithoutFileCreatesNone", kNoFile, {Delete("W", "A")}, kNoFile},

    // Writing: a last line without an ending.
    {"NoTrailingNewLineThenNewKey",
     File("[Window]\r\nTop=1"),
     {Write("Window", "Left", "2")},
     File("[Window]\r\nTop=1\r\nLeft=2\r\n")},
    {"NoTrailingNewLineThenNewSection",
     File("[Window]\r\nTop=1"),
     {Write("Picture", "Rate", "5")},
     File("[Window]\r\nTop=1\r\n[Picture]\r\nRate=5\r\n")},
    {"NoTrailingNewLineThenReplace",
     File("[Window]\r\nTop=1"),
     {Write("Window", "Top", "2")},
     File("[Window]\r\nTop=2\r\n")},
};

#undef PROFILE_CASES_D250
#undef PROFILE_CASES_D50
#undef PROFILE_CASES_D10

// The two profile functions under test, with the portable functions' signatures.
using GetFunction = unsigned long (*)(const char*, const char*, const char*, char*, unsigned long, const char*);
using WriteFunction = bool (*)(const char*, const char*, const char*, const char*);

// Returns false and leaves bytes alone when the file cannot be opened. An empty file returns true
// with no bytes, which lets RunCase tell it from an absent one.
inline bool ReadBytes(const std::string& file, std::string& bytes) {
    // Text mode on Windows would turn CR LF into LF and hide differences in line endings.
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    // Stream buffer iterators take every byte as it is, where formatted reading would skip white
    // space.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Runs one case on file (which must not exist yet) and checks every result and the file afterwards.
inline void RunCase(const Case& c, const std::string& file, GetFunction get, WriteFunction write) {
    // Nothing is written for an absent file, so one left at this path by an earlier run would
    // spoil the cases that start from kNoFile.
    if (c.before.kind == FileText::kBytes) {
        std::ofstream out(file, std::ios::binary);
        // The length is passed explicitly so that NUL bytes inside the text reach the file.
        out.write(c.before.bytes.data(), static_cast<std::streamsize>(c.before.bytes.size()));
        // Closing flushes the stream, so the check below also covers a failed flush, and the
        // functions under test find the file complete.
        out.close();
        ASSERT_TRUE(out.good()) << "cannot create " << file;
    }
    constexpr std::size_t kGuard = 8;  // bytes past the buffer that a read must leave alone
    // Both conditions are needed: a case with six steps has no kEnd to stop at.
    for (std::size_t i = 0; i < kMaxSteps && c.steps[i].op != Op::kEnd; ++i) {
        const Step& step = c.steps[i];
        // Puts the step's number, counted from 1, and its names into each failure message. Section
        // and key are joined to a string here, so neither may be null.
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": [" + step.section + "] " + step.key);
        if (step.op == Op::kRead) {
            // The filler shows which bytes were left alone. For a size of 5 the string has 13
            // characters: 0 to 4 are the buffer and 5 to 12 the guard.
            std::string buffer(step.size + kGuard, '#');
            // The function is told only the real size, not the guard. Thanks to the guard the
            // string has a first character to point to even for a size of 0.
            const unsigned long count = get(step.section, step.key, step.text, &buffer[0], step.size, file.c_str());
            EXPECT_EQ(count, step.returns);
            EXPECT_EQ(buffer.substr(step.size), std::string(kGuard, '#')) << "written past the buffer";
            // A buffer of size 0 cannot hold a NUL, so only the count and the guard are checked
            // for it.
            if (step.size > 0) {
                const std::size_t end = buffer.find('\0');
                // Covers both a missing NUL, where find gives npos, and one that landed beyond the
                // buffer. It ends the case, as the text has no known end to compare up to.
                ASSERT_LT(end, step.size) << "no NUL inside the buffer";
                EXPECT_EQ(buffer.substr(0, end), step.result);
                EXPECT_EQ(end, count) << "the count is not the length copied";
            }
        } else {
            // The two operations differ only in the value: null asks for the key's removal, while
            // an empty text keeps the key with nothing after the equals sign.
            const bool ok = write(step.section, step.key, step.op == Op::kDelete ? nullptr : step.text, file.c_str());
            EXPECT_EQ(ok, step.returns != 0);
        }
    }
    // For an unchanged file the starting state becomes the expected one, including its kind, so a
    // case that starts without a file would have to end without one.
    const FileText& after = c.after.kind == FileText::kAsBefore ? c.before : c.after;
    std::string bytes;
    // The file is read once, after the last step. What it holds between steps is seen only through
    // the reads a case puts there.
    const bool exists = ReadBytes(file, bytes);
    if (after.kind == FileText::kAbsent) {
        EXPECT_FALSE(exists) << "a file was created";
    } else {
        ASSERT_TRUE(exists) << "no file afterwards";
        // The string is built from the view with its length, so bytes after a NUL are compared
        // too.
        EXPECT_EQ(bytes, std::string(after.bytes));
    }
}

}  // namespace profile_cases

#endif
