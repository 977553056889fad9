// The window managers' table against the README's desktop table: each row of the README names a
// desktop and what the program does there, and the table's choices for that manager must say the
// same; managers without a README row are held to the cases here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/desktop_rules.h"

namespace {

// The words the README's column uses for the choices, in one text of comma-separated terms. The
// frame's input shape is cut only where the holes are alpha pixels.
std::set<std::string> Terms(const DesktopChoices& c) {
    std::set<std::string> terms = {c.alphaHoles ? "alpha holes" : "shape holes"};
    if (c.frameInputShape && c.alphaHoles) terms.insert("frame input shape");
    if (c.opacityOnFrame) terms.insert("opacity on frame");
    if (c.opacityAtMap) terms.insert("opacity at map");
    if (c.opacityWhenShown) terms.insert("opacity once shown");
    if (c.renewFrameOpacity) terms.insert("frame opacity renewed");
    if (!c.awaitFrameExtents) terms.insert("no frame wait");
    return terms;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t`");
    const auto last = text.find_last_not_of(" \t`");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

std::set<std::string> ParseTerms(const std::string& cell) {
    std::set<std::string> terms;
    std::stringstream list(cell);
    for (std::string term; std::getline(list, term, ',');)
        if (!Trim(term).empty()) terms.insert(Trim(term));
    return terms;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

struct Case {
    const char* announced;  // the name the manager announces
    const char* readme;     // the word that names it in the README's Desktop column
    bool composited;        // for a manager the README has no row of: its usual compositor
    const char* terms;      // what the program does there
};

// One row per manager of the table, the first whose README word a desktop's name holds is its row.
const Case CASES[] = {
    {"Openbox", "openbox", false, "shape holes"},
    {"Xfwm4", "xfwm4", true, "alpha holes"},
    {"GNOME Shell", "gnome shell", true, "alpha holes, frame input shape, opacity once shown"},
    {"Mutter", "mutter", true, "alpha holes, frame input shape, opacity once shown"},
    {"KWin", "kwin", true, "alpha holes, no frame wait"},
    {"Metacity (Marco)", "marco", true, "alpha holes, frame input shape, opacity at map"},
    {"IceWM 3.3.1 (Linux/x86_64)", "icewm", true, "alpha holes, frame input shape, opacity on frame"},
    {"Fluxbox", "fluxbox", true, "alpha holes, frame input shape, opacity on frame, no frame wait"},
    {"awesome", "awesome", true, "shape holes, opacity on frame, opacity at map, opacity once shown"},
};

// A row of the README's desktop table: the desktop's name, whether a compositor runs there, and
// the program's ways there.
struct ReadmeRow {
    std::string desktop;
    bool composited;
    std::string terms;
};

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(Trim(cell));
    return cells;
}

// The table of the README's section on Linux whose first column is the desktop, with the column
// headed "how Lunoxa does it".
std::vector<ReadmeRow> ReadmeDesktops() {
    std::ifstream file(LUNOXA_README);
    std::vector<ReadmeRow> rows;
    bool section = false;
    int column = -1;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("## ", 0) == 0) section = line.rfind("## On Linux", 0) == 0;
        if (!section || line.rfind("|", 0) != 0) {
            if (column >= 0) break;
            continue;
        }
        const std::vector<std::string> cells = Cells(line);
        if (column < 0) {
            for (size_t i = 0; i < cells.size(); ++i)
                if (Lower(cells[i]).rfind("how lunoxa does it", 0) == 0) column = static_cast<int>(i);
            if (cells.empty() || cells[0] != "Desktop") column = -1;
            continue;
        }
        if (line.rfind("|---", 0) == 0) continue;
        if (static_cast<int>(cells.size()) <= column) {
            ADD_FAILURE() << "a desktop row with too few columns: " << line;
            continue;
        }
        rows.push_back({cells[0], Lower(cells[0]).find("no compositor") == std::string::npos, cells[column]});
    }
    return rows;
}

const Case* CaseOf(const std::string& desktop) {
    for (const Case& c : CASES)
        if (Lower(desktop).find(c.readme) != std::string::npos) return &c;
    return nullptr;
}

TEST(DesktopRules, EveryReadmeRowIsWhatTheTableChooses) {
    const std::vector<ReadmeRow> rows = ReadmeDesktops();
    ASSERT_GE(rows.size(), 6u) << "the desktop table of README.md's section on Linux, with its column "
                                  "\"how Lunoxa does it\", was not found";
    for (const ReadmeRow& row : rows) {
        const Case* c = CaseOf(row.desktop);
        ASSERT_NE(c, nullptr) << "no case for the README's desktop " << row.desktop;
        EXPECT_EQ(ParseTerms(row.terms), Terms(ChooseDesktop(c->announced, row.composited))) << row.desktop;
    }
}

TEST(DesktopRules, EveryManagerIsWhatItsCaseSays) {
    for (const Case& c : CASES)
        EXPECT_EQ(Terms(ChooseDesktop(c.announced, c.composited)), ParseTerms(c.terms)) << c.announced;
}

TEST(DesktopRules, EveryRowHasACase) {
    for (size_t i = 0; i + 1 < DESKTOP_RULE_COUNT; ++i) {
        const char* manager = DESKTOP_RULES[i].manager;
        ASSERT_NE(manager, nullptr) << "only the last row is for any other manager";
        const bool found = std::any_of(std::begin(CASES), std::end(CASES),
                                       [&](const Case& c) { return &DesktopRuleOf(c.announced) == &DESKTOP_RULES[i]; });
        EXPECT_TRUE(found) << manager;
    }
    EXPECT_EQ(DESKTOP_RULES[DESKTOP_RULE_COUNT - 1].manager, nullptr);
}

// A name is the manager's alone, or followed by its version; anything else, none included, is any
// other manager.
TEST(DesktopRules, NamesMatchWholly) {
    const DesktopRule& other = DESKTOP_RULES[DESKTOP_RULE_COUNT - 1];
    EXPECT_EQ(DesktopRuleOf("KWin").manager, std::string("KWin"));
    EXPECT_EQ(DesktopRuleOf("IceWM 3.3.1 (Linux/x86_64)").manager, std::string("IceWM"));
    EXPECT_EQ(&DesktopRuleOf("KWinner"), &other);
    EXPECT_EQ(&DesktopRuleOf("kwin"), &other);
    EXPECT_EQ(&DesktopRuleOf(""), &other);
    EXPECT_EQ(&DesktopRuleOf(nullptr), &other);
}

// Without a compositor no hole is an alpha pixel, the window has no alpha channel and the frame's
// opacity is not renewed for a compositor; with one, the manager's row decides.
TEST(DesktopRules, NoCompositorMeansShapeHoles) {
    for (size_t i = 0; i < DESKTOP_RULE_COUNT; ++i) {
        const DesktopRule& rule = DESKTOP_RULES[i];
        const DesktopChoices choices = ChooseDesktop(rule.manager, false);
        EXPECT_FALSE(choices.alphaHoles) << (rule.manager ? rule.manager : "any other");
        EXPECT_FALSE(choices.renewFrameOpacity) << (rule.manager ? rule.manager : "any other");
        EXPECT_FALSE(choices.argbVisual) << (rule.manager ? rule.manager : "any other");
        EXPECT_EQ(ChooseDesktop(rule.manager, true).alphaHoles, rule.alphaHoles);
        EXPECT_EQ(ChooseDesktop(rule.manager, true).argbVisual, rule.alphaHoles);
    }
}

}  // namespace
