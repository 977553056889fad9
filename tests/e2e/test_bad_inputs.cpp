// A table of bad settings files and picture names: with each the program starts, shows its window,
// closes normally without a message, stores its state, and leaves the user's lines as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

using namespace e2e;

namespace {

// Each case's make builds the bytes of a settings file, and the single parameterized test writes
// them as Lunoxa.ini, notes the user's keys, runs and closes the program, then compares. The
// comparison goes two ways: by key through the Windows profile functions, and by line on the
// decoded text. The key snapshot has to precede the start, because closing rewrites the file.
// Lines that set one of the keys below may change, so the line comparison does not demand them
// back.
const char* const kProgramKeys[] = {"Top", "Left", "Width", "Height", "Half", "Front"};

// The user's own keys, as they must read back after the close.
struct UserKeys {
    // Each value is held as the ANSI and as the wide profile function returns it, since a name
    // with characters outside the code page can differ between the two.
    std::string fileNameA, rateA;
    std::wstring fileNameW, rateW;
};

// Reads a copy of the file under a name of its own: the system caches a profile by its path.
UserKeys ReadUserKeys(const std::wstring& file, const wchar_t* copyName) {
    // Keeps everything up to the last backslash: C:\case\Lunoxa.ini with before.ini gives
    // C:\case\before.ini. The path must be a full one, as the profile functions look up a bare
    // name in the Windows folder.
    const std::wstring copy = file.substr(0, file.find_last_of(L'\\') + 1) + copyName;
    CopyFileW(file.c_str(), copy.c_str(), FALSE);
    const std::string ansi = Utf8(copy);  // the case folders' paths are ASCII
    UserKeys keys;
    char text[4096];
    wchar_t wide[4096];
    // The default (none) tells a lost key from one that is still there with an empty value, which
    // reads as an empty string.
    GetPrivateProfileStringA("Picture", "FileName", "(none)", text, sizeof text, ansi.c_str());
    keys.fileNameA = text;
    GetPrivateProfileStringA("Window", "Rate", "(none)", text, sizeof text, ansi.c_str());
    keys.rateA = text;
    // The wide function takes its size in characters, hence 4096 and not sizeof wide, which is
    // twice that and would allow a write past the buffer.
    GetPrivateProfileStringW(L"Picture", L"FileName", L"(none)", wide, 4096, copy.c_str());
    keys.fileNameW = wide;
    GetPrivateProfileStringW(L"Window", L"Rate", L"(none)", wide, 4096, copy.c_str());
    keys.rateW = wide;
    DeleteFileW(copy.c_str());
    return keys;
}

std::string StoredWidth(const std::wstring& file) {
    const std::wstring copy = file + L".width";
    CopyFileW(file.c_str(), copy.c_str(), FALSE);
    char text[256];
    GetPrivateProfileStringA("Window", "Width", "", text, sizeof text, Utf8(copy).c_str());
    DeleteFileW(copy.c_str());
    return text;
}

// The file's text as UTF-8: a UTF-16 file is converted, a UTF-8 byte-order mark dropped.
std::string AsUtf8(const std::string& bytes) {
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) {
        std::wstring wide((bytes.size() - 2) / 2, L'\0');
        // The low byte comes first: F3 56 becomes 0x56F3. Without the casts to unsigned char, a
        // byte such as F3 could be extended as a negative number and spoil the high half. An odd
        // last byte is dropped by the division above.
        for (size_t i = 0; i < wide.size(); ++i)
            wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                           static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
        return Utf8(wide);
    }
    // Text without a mark is returned byte for byte, so a code page 932 file matches only if the
    // program writes the same bytes back.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    return bytes;
}

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Decides by the name before the first equals sign, ignoring case and blanks around it, and takes
// no account of the section: " top = 5" counts wherever it stands. A section header has no equals
// sign, so it is one of the lines that must survive.
bool IsProgramKey(const std::string& line) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    const std::string name = Trim(line.substr(0, equals));
    for (const char* key : kProgramKeys)
        if (lstrcmpiA(name.c_str(), key) == 0) return true;
    return false;
}

// The lines that are not blank, trimmed, in order; the program's own keys left out when asked.
std::vector<std::string> Lines(const std::string& text, bool withoutProgramKeys) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        // Either character ends a line, so CR LF leaves an empty piece between the two, which is
        // dropped as blank. Files that differ only in line ends or blank lines thus give equal
        // lists.
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(at, end - at));
        if (!line.empty() && !(withoutProgramKeys && IsProgramKey(line))) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// Whether every user's line of before is, in order, among the lines of after; names the first lost one.
bool LinesKept(const std::string& before, const std::string& after, std::string& lost) {
    // Only the wanted list omits the program's keys, so whatever the program adds is just skipped
    // over. Wanted A, B is kept in A, Top=300, B; in B, A the search for A uses up both lines and
    // B is reported lost.
    const std::vector<std::string> wanted = Lines(AsUtf8(before), true);
    const std::vector<std::string> found = Lines(AsUtf8(after), false);
    size_t next = 0;
    for (const std::string& line : wanted) {
        while (next < found.size() && found[next] != line) ++next;
        if (next == found.size()) {
            // Cut short because one case has lines of over 100000 bytes, which would swamp the
            // failure message.
            lost = line.substr(0, 200);
            return false;
        }
        // Moving past the match lets a stored line answer for one wanted line only, so a line that
        // stood twice must still be there twice.
        ++next;
    }
    return true;
}

std::string Ansi932(const std::wstring& text) {
    // The first call only measures. As the length is passed explicitly, no terminating NUL is
    // counted. Code page 932 is named outright, so the bytes do not depend on the machine's
    // settings: L"６０" gives the four bytes 82 55 82 4F.
    int size = WideCharToMultiByte(932, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(932, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

std::string Utf16File(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Deterministic bytes of every value, NUL, CR and LF included.
std::string Garbage(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        // Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same bytes on
        // every run. Seed 1 becomes 0x41C67EA6, and the byte taken from bits 16 to 23 is C6.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// Must end inside [Window]: the cases append Top=, Left= and the like straight after it and rely
// on those keys landing in that section.
const std::string kUser = "[Picture]\r\nFileName=C:\\pics\\figure.png\r\n[Window]\r\nRate=60\r\n";

std::string WithGeometry(const std::string& value) {
    return "; mine\r\n" + kUser + "Top=" + value + "\r\nLeft=" + value + "\r\nWidth=" + value + "\r\nHeight=" + value +
           "\r\n[Other]\r\nx=1\r\n";
}

std::string WithRate(const std::string& rate) {
    // Half=True brings the window up half-transparent, so that its opacity shows what the program
    // made of the rate.
    return "[Picture]\r\nFileName=nowhere.png\r\n[Window]\r\nHalf=True\r\nRate=" + rate + "\r\n[Other]\r\nx=1\r\n";
}

std::string WithPicture(const std::string& fileName) {
    // A rate of 100 means opacity 255, so a picture that is shown keeps its pure colours and can
    // be checked by an exact pixel value.
    return "; mine\r\n[Picture]\r\nFileName=" + fileName + "\r\n[Window]\r\nHalf=True\r\nRate=100\r\n";
}

// One bad input. make returns the settings file's bytes and may put files into the case's folder.
struct BadInput {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the folder is
    // all they are given.
    std::string (*make)(const std::wstring& folder);
    bool lines;          // the user's lines are compared; false for files that are no text
    // The rate's share of 255, rounded: 60 gives 153, and the fallback of 50 gives 127.5, hence
    // 128.
    unsigned alpha;      // the opacity of half-transparent mode, or 0 when the case does not set it
    bool redPicture;     // the window shows the red picture of the case's folder
};

// GoogleTest finds this by its name and signature; without it, a failure would print the struct's
// raw bytes.
void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name; }

const BadInput kCases[] = {
    // Settings files.
    {"BinaryGarbage", [](const std::wstring&) { return Garbage(4096, 1) + "\r\n" + kUser + Garbage(4096, 2); },
     false, 0, false},
    {"TenMegabytes",
     [](const std::wstring&) {
         std::string bytes = "; mine\r\n" + kUser;
         for (int i = 0; bytes.size() < 10u * 1024 * 1024; ++i)
             bytes += "[Section" + std::to_string(i) + "]\r\nKey=value " + std::to_string(i) + "\r\n";
         return bytes;
     },
     true, 0, false},
    {"LineOfHundredThousandBytes",
     [](const std::wstring&) {
         return "; " + std::string(100000, 'c') + "\r\n" + kUser + "Note=" + std::string(100000, 'v') + "\r\n";
     },
     true, 0, false},
    {"NoNewLineAtTheEnd", [](const std::wstring&) { return std::string("; mine\r\n") + kUser + "Top=300"; }, true, 0,
     false},
    {"Utf8ByteOrderMark",
     [](const std::wstring&) {
         // The bracket is no hexadecimal digit, so it ends the last escape. The mark stands
         // directly before [Picture], which puts the header on the very line that carries it.
         return "\xEF\xBB\xBF[Picture]\r\nFileName=C:\\pics\\" + Utf8(L"図") +
                ".png\r\n[Window]\r\nRate=60\r\n; mine\r\n";
     },
     true, 0, false},
    {"Utf16ByteOrderMark",
     [](const std::wstring&) {
         return Utf16File(L"; mine\r\n[Picture]\r\nFileName=C:\\pics\\図.png\r\n[Window]\r\nRate=60\r\n");
     },
     true, 0, false},
    {"DuplicatedSectionsAndKeys",
     [](const std::wstring&) {
         // The case does not say which of the repeated values wins: the profile functions answer
         // before and after the run, and the two answers must agree.
         return "[Window]\r\nRate=60\r\nrate=70\r\nTop=abc\r\n[Picture]\r\nFileName=a.png\r\n[window]\r\nRate=80\r\n"
                "Left=5\r\n[Picture]\r\nFileName=b.png\r\nFileName=c.png\r\n" +
                kUser;
     },
     true, 0, false},
    {"SectionHeaderWithoutBracket",
     [](const std::wstring&) {
         return std::string("[Picture]\r\nFileName=a.png\r\n[Window\r\nRate=60\r\nTop=300\r\n[Other]\r\nx=1\r\n");
     },
     true, 0, false},

    // Geometry values.
    {"GeometryAbc", [](const std::wstring&) { return WithGeometry("abc"); }, true, 0, false},
    {"Geometry1e30", [](const std::wstring&) { return WithGeometry("1e30"); }, true, 0, false},
    {"GeometryMinus99999999999", [](const std::wstring&) { return WithGeometry("-99999999999"); }, true, 0, false},
    {"Geometry2147483648", [](const std::wstring&) { return WithGeometry("2147483648"); }, true, 0, false},
    {"Geometry12Point5", [](const std::wstring&) { return WithGeometry("12.5"); }, true, 0, false},
    {"GeometryBlanksAround300", [](const std::wstring&) { return WithGeometry(" 300 "); }, true, 0, false},
    {"GeometryEmpty", [](const std::wstring&) { return WithGeometry(""); }, true, 0, false},
    {"PositionFarOutsideEveryScreen",
     [](const std::wstring&) { return "; mine\r\n" + kUser + "Left=1500000000\r\nTop=-1500000000\r\n"; }, true, 0,
     false},
    {"PositionBeyondTheScreenEdge",
     [](const std::wstring&) { return "; mine\r\n" + kUser + "Left=-600000\r\nTop=900000\r\n"; }, true, 0, false},

    // Rates: none of these is a number from 5 to 100 but the full-width 60.
    {"Rate1e400", [](const std::wstring&) { return WithRate("1e400"); }, true, 128, false},
    {"RateHexBeyond32Bits", [](const std::wstring&) { return WithRate("&HFFFFFFFFFF"); }, true, 128, false},
    {"RateBlanksOnly", [](const std::wstring&) { return WithRate("    "); }, true, 128, false},
    {"RateFullWidthDigits", [](const std::wstring&) { return WithRate(Ansi932(L"６０")); }, true, 153, false},
    {"RateNaN", [](const std::wstring&) { return WithRate("NaN"); }, true, 128, false},

    // Picture names.
    {"FileNameLongerThan260",
     [](const std::wstring& folder) {
         std::wstring path = folder;
         while (path.size() < 300) path += L"\\a-long-folder-name";
         return WithPicture(Utf8(path + L"\\red.bmp"));
     },
     true, 255, false},
    {"FileNameInJapanese",
     [](const std::wstring& folder) {
         const std::wstring inner = folder + L"\\画像フォルダ";
         CreateDirectoryW(inner.c_str(), nullptr);
         WriteBytes(inner + L"\\赤い図.bmp", RedBitmap());
         return WithPicture(Ansi932(inner + L"\\赤い図.bmp"));
     },
     true, 255, true},
    {"FileNameOutsideTheCodePage",
     [](const std::wstring& folder) {
         // Neither ü nor € exists in code page 932, so the name can only be stored in a UTF-16
         // file. The case asks that the name survives, not that the picture is shown.
         const std::wstring picture = folder + L"\\Müller€.bmp";
         WriteBytes(picture, RedBitmap());
         return Utf16File(L"; mine\r\n[Picture]\r\nFileName=" + picture + L"\r\n[Window]\r\nHalf=True\r\nRate=100\r\n");
     },
     true, 255, false},
    {"FileNameDeviceCon", [](const std::wstring&) { return WithPicture("CON"); }, true, 255, false},
    {"FileNameDeviceNul", [](const std::wstring&) { return WithPicture("NUL"); }, true, 255, false},
};

class BadInputTable : public testing::TestWithParam<BadInput> {};

// #32770 is the window class of system dialogs, message boxes included.
bool ShowsMessage(const App& app) { return !WindowsOf(app.process.dwProcessId, L"#32770").empty(); }

TEST_P(BadInputTable, StartsClosesAndKeepsTheUsersLines) {
    const BadInput& c = GetParam();
    const std::wstring folder = PrepareFolder();
    const std::wstring ini = folder + L"\\Lunoxa.ini";
    const std::string before = c.make(folder);
    ASSERT_TRUE(WriteBytes(ini, before));
    const UserKeys keys = ReadUserKeys(ini, L"before.ini");

    App app = Start(folder);
    if (!app.window) {
        // Looked up first, to tell a program that stopped at a message from one that showed
        // nothing. Finish comes before FAIL because FAIL returns from the test at once.
        EXPECT_FALSE(ShowsMessage(app)) << "a message box came up instead of the window";
        Finish(app);
        FAIL() << "no window";
    }
    EXPECT_FALSE(ShowsMessage(app)) << "a message box came up";
    if (c.alpha != 0) {
        const Layered layered = LayeredOf(app.window);
        EXPECT_EQ(layered.flags, static_cast<DWORD>(LWA_ALPHA));
        EXPECT_EQ(layered.alpha, c.alpha);
    }
    if (c.redPicture) {
        // Polled, as the window can be visible before its picture is painted. One pixel at the
        // centre of the client area is enough.
        EXPECT_TRUE(WaitUntil([&] {
            const POINT centre = ClientCentre(app.window);
            return CaptureScreen({centre.x, centre.y, centre.x + 1, centre.y + 1}).At(0, 0) == 0xFF0000;
        })) << "the picture is not shown";
    }
    // Posted rather than sent: a send would block the test for as long as a message box held up
    // the close.
    PostMessageW(app.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Exited(app)) << (ShowsMessage(app) ? "a message box keeps it open" : "it does not end");
    // Starts as a value other than 0, so that a failed query cannot pass for a normal end.
    DWORD exitCode = STILL_ACTIVE;
    GetExitCodeProcess(app.process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u) << "it did not end normally";
    Finish(app);

    const std::string after = ReadBytes(ini);
    const UserKeys kept = ReadUserKeys(ini, L"after.ini");
    EXPECT_EQ(kept.fileNameA, keys.fileNameA);
    EXPECT_EQ(kept.rateA, keys.rateA);
    // Compared inside EXPECT_TRUE so that a failure prints both names as UTF-8.
    EXPECT_TRUE(kept.fileNameW == keys.fileNameW) << Utf8(kept.fileNameW) << " was " << Utf8(keys.fileNameW);
    EXPECT_TRUE(kept.rateW == keys.rateW) << Utf8(kept.rateW) << " was " << Utf8(keys.rateW);
    const std::string width = StoredWidth(ini);
    // Digits only: in GeometryAbc, a Width=abc left as it was fails here, and so does a missing
    // key, which reads as empty.
    EXPECT_TRUE(!width.empty() && width.find_first_not_of("0123456789") == std::string::npos)
        << "the state was not stored: Width=" << width;
    if (c.lines) {
        std::string lost;
        EXPECT_TRUE(LinesKept(before, after, lost)) << "lost the line: " << lost;
    }
}

// The empty prefix keeps the test names short: BadInputTable stands first, with the case's name at
// the end.
INSTANTIATE_TEST_SUITE_P(, BadInputTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

}  // namespace
