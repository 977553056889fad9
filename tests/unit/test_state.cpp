// The opening and closing sequences against the recording stand-in: their reads, writes and order.
#include <gtest/gtest.h>

#include "platform/platform_fake.h"
#include "temp_ini.h"
#include "window/form1.h"

namespace {

const char* const FULL_FILE =
    "[Picture]\r\nFileName=C:\\pics\\a.png\r\n"
    "[Window]\r\nTop=300\r\nLeft=150\r\nWidth=3000\r\nHeight=2400\r\nHalf=True\r\nFront=True\r\nRate=30\r\n";

// The calls that matter for the sequence: settings, geometry, picture, modes, painting.
std::vector<std::string> Steps() {
    std::vector<std::string> steps;
    // rfind with position 0 is a starts-with test, so a call is dropped by its prefix whatever its
    // arguments are. A new platform call that is not listed here shows up in the full sequence and
    // must be added to the expected list.
    for (const std::string& call : fake::Get().calls)
        if (call.rfind("SetChecked", 0) != 0 && call.rfind("GetWindowLongA", 0) != 0 &&
            call.rfind("SetBackBuffer", 0) != 0 && call.rfind("Clear", 0) != 0)
            steps.push_back(call);
    return steps;
}

TEST(Opening, FullFileInItsOrder) {
    fake::Reset();
    TempIni ini;
    ini.Write(FULL_FILE);
    fake::Get().pictureLoads = true;
    fake::Get().pictureWidth = 100;
    fake::Get().pictureHeight = 50;
    platform::LoadForm();
    // Sizes set on the form are twips and painted sizes are pixels, at 15 twips to the pixel: 1965
    // by 1185 gives 131 by 79. The picture loads after the geometry, so the two resize paints have
    // no source and only the last one draws the 100 by 50 picture. Rate 30 becomes alpha 76, from
    // 30 percent of 255 = 76.5.
    const std::vector<std::string> expected = {
        "LoadForm()",
        "SetClientSize(1965,1185)",
        "SetCaption(ぽぬ画像半透明化)",
        "SetBackColor(C0C0C0)",
        "SetCaption(ぽぬ画像半透明化 Ver1.01)",
        "SetBackColor(FFFFFF)",
        "GetPrivateProfileStringA(Picture,FileName,,256)",
        "GetPrivateProfileStringA(Window,Top,,256)",
        "GetPrivateProfileStringA(Window,Top,,256)",
        "SetTop(300)",
        "GetPrivateProfileStringA(Window,Left,,256)",
        "GetPrivateProfileStringA(Window,Left,,256)",
        "SetLeft(150)",
        "GetPrivateProfileStringA(Window,Width,,256)",
        "GetPrivateProfileStringA(Window,Width,,256)",
        "SetWidth(3000)",
        "StretchPaint(none,0,0,131,79,0,0,0,0)",  // the resize the new width delivers
        "GetPrivateProfileStringA(Window,Height,,256)",
        "GetPrivateProfileStringA(Window,Height,,256)",
        "SetHeight(2400)",
        "StretchPaint(none,0,0,131,79,0,0,0,0)",
        "LoadPicture(C:\\pics\\a.png)",
        "GetPrivateProfileStringA(Window,Half,,256)",
        "SetWindowLongA(-20,00080100)",
        "GetPrivateProfileStringA(Window,Rate,50,256)",
        "SetLayeredWindowAttributes(000000,76,2)",
        "GetPrivateProfileStringA(Window,Front,,256)",
        "GetGeometry()",
        "SetWindowPos(-1,10,20,200,160,0050)",
        "StretchPaint(picture,0,0,131,79,0,0,100,50)",
    };
    EXPECT_EQ(Steps(), expected);
    // A geometry key that holds text is read twice and the other four keys once: 4 * 2 + 4 = 12.
    EXPECT_EQ(fake::CallsStartingWith("GetPrivateProfileStringA").size(), 12u);
    EXPECT_TRUE(fake::CallsStartingWith("WritePrivateProfileStringA").empty());
}

TEST(Opening, FirstRunReadsDefaultsAndOpensInWhiteKeyMode) {
    fake::Reset();
    TempIni ini;
    platform::LoadForm();
    // With no file, each geometry key is read once and not applied. Rate is absent from the list
    // because it is read only when Half holds text.
    const std::vector<std::string> reads = {
        "GetPrivateProfileStringA(Picture,FileName,,256)", "GetPrivateProfileStringA(Window,Top,,256)",
        "GetPrivateProfileStringA(Window,Left,,256)",      "GetPrivateProfileStringA(Window,Width,,256)",
        "GetPrivateProfileStringA(Window,Height,,256)",    "GetPrivateProfileStringA(Window,Half,,256)",
        "GetPrivateProfileStringA(Window,Front,,256)",
    };
    EXPECT_EQ(fake::CallsStartingWith("GetPrivateProfileStringA"), reads);
    // Flag 1 selects the colour key, so white pixels become transparent and the alpha of 0 has no
    // effect.
    EXPECT_EQ(fake::CallsStartingWith("SetLayeredWindowAttributes"),
              std::vector<std::string>{"SetLayeredWindowAttributes(FFFFFF,0,1)"});
    EXPECT_TRUE(fake::CallsStartingWith("SetWindowPos").empty());
    EXPECT_TRUE(fake::CallsStartingWith("SetLeft").empty());
    EXPECT_TRUE(fake::CallsStartingWith("SetWidth").empty());
}

TEST(Opening, GeometryThatIsNoWholeNumberOfTwipsIsLeftAlone) {
    const struct {
        const char* file;
        std::vector<std::string> applied;
    } cases[] = {
        {"[Window]\r\nWidth=3000\r\n", {"SetWidth(3000)"}},
        {"[Window]\r\nTop=abc\r\nLeft=2147483648\r\nWidth=1e30\r\nHeight=12.5\r\n", {"SetHeight(12)"}},
        {"[Window]\r\nTop=-99999999999\r\nLeft= 300 \r\nWidth=\r\n", {"SetLeft(300)"}},
        {"[Window]\r\nTop=-480000\r\nLeft=-480000\r\n", {"SetTop(-480000)", "SetLeft(-480000)"}},
    };
    for (const auto& c : cases) {
        fake::Reset();
        TempIni ini;
        ini.Write(c.file);
        platform::LoadForm();
        std::vector<std::string> applied;
        // Calls are gathered by prefix, so the expected lists follow Top, Left, Width, Height.
        for (const char* prefix : {"SetTop", "SetLeft", "SetWidth", "SetHeight"})
            for (const std::string& call : fake::CallsStartingWith(prefix)) applied.push_back(call);
        EXPECT_EQ(applied, c.applied) << c.file;
    }
}

TEST(Opening, AnyTextInHalfOrFrontCountsAsSet) {
    fake::Reset();
    TempIni ini;
    // Only empty text means off, so even False and 0 turn the modes on.
    ini.Write("[Window]\r\nHalf=False\r\nFront=0\r\n");
    platform::LoadForm();
    EXPECT_TRUE(platform::IsChecked(M_HALF));
    EXPECT_TRUE(platform::IsChecked(M_FRONT));
}

TEST(Closing, WritesTheSixKeysInOrderOnce) {
    fake::Reset();
    TempIni ini;
    ini.Write("; kept\r\n[Picture]\r\nFileName=a.png\r\n[Window]\r\nRate=30\r\nHalf=True\r\n");
    platform::LoadForm();
    // The order is left, top, width, height, whereas Top is written before Left.
    fake::Get().geometry = {-150, 300, 2085.5, 1725};
    M_FRONT_Click();
    // Drops the calls of the opening and the click, leaving only those made by closing.
    fake::Get().calls.clear();
    platform::UnloadForm();
    // The second unload must add no writes, or the list below would hold twelve.
    platform::UnloadForm();
    const std::vector<std::string> writes = {
        "WritePrivateProfileStringA(Window,Top,300)",      "WritePrivateProfileStringA(Window,Left,-150)",
        "WritePrivateProfileStringA(Window,Width,2085.5)", "WritePrivateProfileStringA(Window,Height,1725)",
        "WritePrivateProfileStringA(Window,Half,True)",    "WritePrivateProfileStringA(Window,Front,True)",
    };
    EXPECT_EQ(fake::CallsStartingWith("WritePrivateProfileStringA"), writes);
    // Half keeps its place, new keys go to the end of the section, and the comment, FileName and
    // Rate are left as they were.
    EXPECT_EQ(ini.Read(),
              "; kept\r\n[Picture]\r\nFileName=a.png\r\n[Window]\r\nRate=30\r\nHalf=True\r\nTop=300\r\nLeft=-150\r\n"
              "Width=2085.5\r\nHeight=1725\r\nFront=True\r\n");
}

TEST(Closing, FirstRunCreatesTheFileWithOneSection) {
    fake::Reset();
    TempIni ini;
    fake::Get().decimalSeparator = ",";
    platform::LoadForm();
    fake::Get().geometry = {1500.25, 1200, 2085, 1725};
    platform::UnloadForm();
    // Fractions use the system's decimal separator, and modes that are off are stored as empty
    // values, which the next opening reads as off.
    EXPECT_EQ(ini.Read(), "[Window]\r\nTop=1200\r\nLeft=1500,25\r\nWidth=2085\r\nHeight=1725\r\nHalf=\r\nFront=\r\n");
}

}  // namespace
