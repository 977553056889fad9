// The release as a user gets it: the program unpacked from the zip, started with settings made
// from the zip's Lunoxa.ini.sample, shows the zip's sample picture in white-key mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

using namespace e2e;

namespace {

const COLORREF BACKDROP = RGB(0, 80, 160);
const unsigned BACKDROP_PIXEL = 0x0050A0;
const unsigned WHITE = 0xFFFFFF;

// The folder the dist.unpack step filled (LUNOXA_DIST, a Unix path or a Windows one): its folder
// "unpacked" holds the zip's files, "reference" the sample picture as ImageMagick decodes it.
std::wstring DistFolder() {
    wchar_t value[4096];
    DWORD length = GetEnvironmentVariableW(L"LUNOXA_DIST", value, 4096);
    if (length == 0 || length >= 4096) return std::wstring();
    std::wstring path(value, length);
    if (path[0] != L'/') return path;
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return L"Z:" + path;
}

// The reference pixels: sample.size holds "WIDTH HEIGHT", sample.rgb the 8-bit RGB rows top down.
bool ReadReference(const std::wstring& folder, Capture& picture) {
    std::istringstream size(ReadBytes(folder + L"\\sample.size"));
    size >> picture.width >> picture.height;
    std::string rgb = ReadBytes(folder + L"\\sample.rgb");
    if (!size || picture.width <= 0 || picture.height <= 0 ||
        rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3)
        return false;
    picture.pixels.clear();
    for (size_t i = 0; i < rgb.size(); i += 3)
        picture.pixels.push_back(static_cast<unsigned char>(rgb[i]) << 16 | static_cast<unsigned char>(rgb[i + 1]) << 8 |
                                 static_cast<unsigned char>(rgb[i + 2]));
    return true;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The sample's settings with the value of its one FileName line of [Picture] replaced by picture;
// empty when the sample has no such line, or more than one. rate gets the value of [Window] Rate.
std::string WithPicture(const std::string& sample, const std::string& picture, std::string& rate) {
    std::string out, section;
    int names = 0;
    for (const std::string& line : Lines(sample)) {
        if (!line.empty() && line[0] == '[') section = line;
        if (section == "[Picture]" && line.compare(0, 9, "FileName=") == 0) {
            ++names;
            out += "FileName=" + picture + "\r\n";
            continue;
        }
        if (section == "[Window]" && line.compare(0, 5, "Rate=") == 0) rate = line.substr(5);
        out += line + "\r\n";
    }
    return names == 1 ? out : std::string();
}

// The pixels of shot that are not what white key over the backdrop makes of picture at one
// screen pixel per picture pixel: the backdrop where the picture is white, the picture elsewhere.
size_t WhiteKeyMismatches(const Capture& shot, const Capture& picture, std::string& first) {
    if (shot.width != picture.width || shot.height != picture.height) {
        first = "the capture has another size than the picture";
        return picture.pixels.size();
    }
    size_t wrong = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            unsigned expected = picture.At(x, y) == WHITE ? BACKDROP_PIXEL : picture.At(x, y);
            if (shot.At(x, y) == expected) continue;
            if (wrong++ > 0) continue;
            char text[96];
            std::snprintf(text, sizeof text, "(%d,%d) shows %06X instead of %06X", x, y, shot.At(x, y), expected);
            first = text;
        }
    return wrong;
}

TEST(Dist, TheUnpackedProgramShowsTheSamplePictureInWhiteKeyMode) {
    const std::wstring root = DistFolder();
    ASSERT_FALSE(root.empty()) << "LUNOXA_DIST must name the folder of the unpacked release";
    const std::wstring folder = root + L"\\unpacked";
    PrepareFolder();  // the case's folder, for the evidence of a failed check

    // The zip's program is the very file that the other end-to-end suites ran.
    const std::string exe = ReadBytes(folder + L"\\Lunoxa.exe");
    ASSERT_FALSE(exe.empty()) << "no Lunoxa.exe in " << Utf8(folder);
    EXPECT_TRUE(exe == ReadBytes(ExePath())) << "the zip's Lunoxa.exe is not " << Utf8(ExePath());

    Capture picture;
    ASSERT_TRUE(ReadReference(root + L"\\reference", picture)) << "no reference pixels in " << Utf8(root);
    const size_t white = std::count(picture.pixels.begin(), picture.pixels.end(), WHITE);
    ASSERT_GT(white, 0u) << "the sample has no white background";
    ASSERT_LT(white, picture.pixels.size()) << "the sample has no figure";
    ASSERT_EQ(std::count(picture.pixels.begin(), picture.pixels.end(), BACKDROP_PIXEL), 0)
        << "the backdrop's colour must not occur in the sample";

    std::string rate;
    const std::string ini =
        WithPicture(ReadBytes(folder + L"\\Lunoxa.ini.sample"), Utf8(folder + L"\\sample.png"), rate);
    ASSERT_FALSE(ini.empty()) << "Lunoxa.ini.sample needs exactly one FileName line in [Picture]";
    ASSERT_TRUE(WriteBytes(folder + L"\\Lunoxa.ini", ini));

    Backdrop backdrop(BACKDROP);
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    const Layered keyed = LayeredOf(app.window);
    EXPECT_EQ(keyed.flags, static_cast<DWORD>(LWA_COLORKEY));
    EXPECT_EQ(keyed.key, RGB(255, 255, 255));
    ASSERT_TRUE(PlaceClient(app.window, 40, 40, picture.width, picture.height));
    Capture shot;
    std::string first;
    size_t wrong = 0;
    const bool shown = WaitUntil([&] {
        shot = CaptureScreen(ClientOnScreen(app.window));
        wrong = WhiteKeyMismatches(shot, picture, first);
        return wrong == 0;
    });
    if (!shown) SaveEvidence(shot, L"white-key");
    EXPECT_TRUE(shown) << wrong << " of " << picture.pixels.size() << " pixels wrong; " << first;

    // The sample's Rate is read: half-transparent mode takes its opacity. The menu opens on the
    // figure, as white-key clicks on white fall through to what lies beneath.
    const int percent = std::atoi(rate.c_str());
    ASSERT_TRUE(percent >= 5 && percent <= 100 && percent != 50)
        << "the sample's Rate (" << rate << ") must be valid and differ from the fallback 50";
    ASSERT_NE(picture.At(picture.width / 2, picture.height / 2), WHITE) << "the sample's centre is no figure";
    ASSERT_TRUE(ChooseMenuItem(app, 2));
    const BYTE alpha = static_cast<BYTE>(std::lround(percent * 255 / 100.0));
    EXPECT_TRUE(WaitUntil([&] {
        Layered half = LayeredOf(app.window);
        return half.flags == LWA_ALPHA && half.alpha == alpha;
    })) << "Rate=" << rate;

    PostMessageW(app.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Exited(app));
    Finish(app);

    // The closing writes the state and keeps every line of the sample, comments included, in order.
    const std::string stored = ReadBytes(folder + L"\\Lunoxa.ini");
    size_t at = 0;
    for (const std::string& line : Lines(ini)) {
        if (line.empty()) continue;
        size_t found = stored.find(line + "\r\n", at);
        EXPECT_NE(found, std::string::npos) << "lost or moved: " << line << "\nin\n" << stored;
        if (found != std::string::npos) at = found + line.size() + 2;
    }
    for (const char* key : {"\r\nTop=", "\r\nLeft=", "\r\nWidth=", "\r\nHeight=", "\r\nHalf=True\r\n"})
        EXPECT_NE(stored.find(key), std::string::npos) << key << "\nin\n" << stored;
}

}  // namespace
