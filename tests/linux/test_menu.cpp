// The context menu as the user sees it: compared pixel for pixel with a GTK menu built here with
// the same items, separators and check marks, in both modes; Escape and a left press choose nothing.
#include <gtk/gtk.h>

#include <string>

#include "harness.h"
#include "resources/texts.h"

using namespace lx;

namespace {

// GTK in the driver, on the suite's display, for the reference menus.
void StartGtk() {
    static bool started = false;
    if (started) return;
    setenv("DISPLAY", DisplayName().c_str(), 1);
    gdk_set_allowed_backends("x11");
    started = gtk_init_check(nullptr, nullptr);
    ASSERT_TRUE(started);
}

void Pump() {
    while (gtk_events_pending()) gtk_main_iteration();
}

struct Marks {
    bool all, half, front;
};

// The newest popup's screen image once two looks in a row agree; pump runs GTK's own loop first.
std::vector<unsigned long> SettledPopup(Rect& where, bool pump) {
    std::vector<unsigned long> image, last;
    WaitUntil([&] {
        if (pump) Pump();
        std::vector<Window> popups = PopupsNow();
        if (popups.empty()) return false;
        where = Frame(popups.back());
        image = Pixels(where);
        bool same = image == last;
        last = image;
        return same;
    });
    return image;
}

// The reference: the same six items, the modes as check items, opened at (x, y), its screen image read.
std::vector<unsigned long> ReferenceMenu(const Marks& marks, Rect& where) {
    GtkWidget* anchor = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(anchor), 700, 500);
    gtk_window_resize(GTK_WINDOW(anchor), 4, 4);
    gtk_widget_show_all(anchor);
    GtkWidget* menu = gtk_menu_new();
    const struct {
        const char* caption;
        bool on;
    } items[] = {{TEXT_MENU_ALL, marks.all}, {TEXT_MENU_HALF, marks.half},
                 {nullptr, false},           {TEXT_MENU_FRONT, marks.front},
                 {nullptr, false},           {TEXT_MENU_END, false}};
    for (const auto& item : items) {
        // Closing is a plain command; the three modes carry marks.
        const bool marked = item.caption && std::string(item.caption) != TEXT_MENU_END;
        GtkWidget* widget = !item.caption ? gtk_separator_menu_item_new()
                            : marked      ? gtk_check_menu_item_new_with_label(item.caption)
                                          : gtk_menu_item_new_with_label(item.caption);
        if (marked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.on);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    gtk_widget_show_all(menu);
    std::vector<unsigned long> image;
    WaitUntil([&] {
        Pump();
        return gtk_widget_get_mapped(anchor);
    });
    GdkRectangle at = {0, 0, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(anchor), &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
    image = SettledPopup(where, true);
    gtk_menu_popdown(GTK_MENU(menu));
    gtk_widget_destroy(menu);
    gtk_widget_destroy(anchor);
    WaitUntil([] {
        Pump();
        return PopupsNow().empty();
    });
    return image;
}

// Opens the program's menu and reads it once it has stopped changing.
std::vector<unsigned long> ProgramMenu(const App& app, Rect& where) {
    Rect c = ClientRect(app.client);
    Click(c.x + 10, c.y + 10, 1);
    WaitUntil([&] { return Focused(app.client); });
    Click(c.x + 10, c.y + 10, 3);
    return SettledPopup(where, false);
}

void ExpectSameMenu(const App& app, const Marks& marks, const char* what) {
    Rect program = {}, reference = {};
    std::vector<unsigned long> shown = ProgramMenu(app, program);
    MoveTo(5, 5);  // away from the items, which the pointer would highlight
    Key("Escape");
    ASSERT_TRUE(WaitUntil([] { return PopupsNow().empty(); }));
    std::vector<unsigned long> expected = ReferenceMenu(marks, reference);
    EXPECT_EQ(program.width, reference.width) << what;
    EXPECT_EQ(program.height, reference.height) << what;
    size_t differ = 0;
    for (size_t i = 0; i < std::min(shown.size(), expected.size()); ++i) differ += shown[i] != expected[i];
    EXPECT_EQ(differ, 0u) << what;
    if (differ) SaveEvidence(what);
}

// A window in white-key mode takes presses only where its picture is not white: a grey one.
void PrepareWithPicture(App& app) {
    Prepare(app, "");
    WritePpm(app.folder / "grey.ppm", 30, 20, [](int, int) { return 0x808080; });
    WriteFile(app.Ini(), "[Picture]\nFileName=" + (app.folder / "grey.ppm").string() +
                             "\n[Window]\nLeft=1500\nTop=1500\nWidth=4500\nHeight=3000\n");
}

void Choose(const App& app, int n) {
    Rect c = ClientRect(app.client);
    Click(c.x + 10, c.y + 10, 3);
    ASSERT_TRUE(WaitUntil([] { return !PopupsNow().empty(); }));
    for (int i = 0; i < n; ++i) Key("Down");
    Key("Return");
    ASSERT_TRUE(WaitUntil([] { return PopupsNow().empty(); }));
}

TEST(Menu, ShowsTheItemsAndTheMarksOfBothModes) {
    StartGtk();
    App app;
    PrepareWithPicture(app);
    ASSERT_TRUE(Start(app));
    ExpectSameMenu(app, {true, false, false}, "white-key");
    Choose(app, 2);  // 全体を半透明に
    Choose(app, 3);  // 常に手前に表示
    ExpectSameMenu(app, {false, true, true}, "half-and-front");
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(Exited(app));
    const std::string text = ReadFile(app.Ini());
    EXPECT_EQ(IniValue(text, "Window", "Half"), "True");
    EXPECT_EQ(IniValue(text, "Window", "Front"), "True");
}

// Escape closes the menu without running an item; a left press opens no menu.
TEST(Menu, EscapeAndTheLeftButtonChooseNothing) {
    App app;
    PrepareWithPicture(app);
    ASSERT_TRUE(Start(app));
    Rect c = ClientRect(app.client);
    Click(c.x + 10, c.y + 10, 1);
    EXPECT_FALSE(WaitUntil([] { return !PopupsNow().empty(); }, std::chrono::seconds(1)));
    Click(c.x + 10, c.y + 10, 3);
    ASSERT_TRUE(WaitUntil([] { return !PopupsNow().empty(); }));
    Key("Down");
    Key("Down");
    Key("Escape");
    ASSERT_TRUE(WaitUntil([] { return PopupsNow().empty(); }));
    EXPECT_FALSE(Exited(app, std::chrono::milliseconds(500)));
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(Exited(app));
    EXPECT_EQ(IniValue(ReadFile(app.Ini()), "Window", "Half"), "");
}

}  // namespace
