// The context menu, its items and check marks, and the message boxes, on GTK.
#include <string>
#include <vector>

#include "platform/form_gtk.h"
#include "platform/platform.h"

namespace {

// A menu item, its mark, and once the menu is made its widget and the handler of its activate
// signal, blocked while a check mark is set from code.
struct MenuItem {
    int id;
    std::string caption;
    bool marked;
    bool checked;
    GtkWidget* widget;
    gulong handler;
};

struct MenuOwn {
    GtkWidget* menu = nullptr;
    std::vector<MenuItem> items;
    GMainLoop* popupLoop = nullptr;
    int chosen = 0;
};
MenuOwn own;

MenuItem* FindItem(int id) {
    for (MenuItem& item : own.items)
        if (item.id == id) return &item;
    return nullptr;
}

// A check item has already turned its own mark over when this runs: the mark is put back, since
// the commands alone set the marks.
void OnItemActivate(GtkMenuItem* widget, gpointer id) {
    own.chosen = GPOINTER_TO_INT(id);
    MenuItem* item = FindItem(own.chosen);
    if (!item || !GTK_IS_CHECK_MENU_ITEM(widget)) return;
    GtkCheckMenuItem* check = GTK_CHECK_MENU_ITEM(widget);
    g_signal_handler_block(widget, item->handler);
    gtk_check_menu_item_set_active(check, !gtk_check_menu_item_get_active(check));
    g_signal_handler_unblock(widget, item->handler);
}

// The menu closes before its chosen item is activated, within the same event.
void OnMenuDeactivate(GtkMenuShell*, gpointer) {
    if (own.popupLoop) g_main_loop_quit(own.popupLoop);
}

// An item's widget, with its mark.
void MakeItem(MenuItem& item) {
    if (item.caption == platform::MENU_SEPARATOR) {
        item.widget = gtk_separator_menu_item_new();
    } else {
        item.widget = item.marked ? gtk_check_menu_item_new_with_label(item.caption.c_str())
                                  : gtk_menu_item_new_with_label(item.caption.c_str());
        if (item.marked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item.widget), item.checked);
        item.handler = g_signal_connect(item.widget, "activate", G_CALLBACK(OnItemActivate), GINT_TO_POINTER(item.id));
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(own.menu), item.widget);
    gtk_widget_show(item.widget);
}

// The menu's widgets are made when it is first shown, not while the window is waited for; the
// marks set meanwhile are kept with the items.
void MakeMenu() {
    if (own.menu) return;
    own.menu = gtk_menu_new();
    gtk_menu_attach_to_widget(GTK_MENU(own.menu), form.window, nullptr);
    g_signal_connect(own.menu, "deactivate", G_CALLBACK(OnMenuDeactivate), nullptr);
    for (MenuItem& item : own.items) MakeItem(item);
}

// The kind of message a buttons value asks for, and the icon GTK no longer shows by itself.
GtkMessageType MessageType(unsigned buttons, const char*& icon) {
    switch (buttons & 0xF0) {
        case 0x10: icon = "dialog-error"; return GTK_MESSAGE_ERROR;
        case 0x20: icon = "dialog-question"; return GTK_MESSAGE_QUESTION;
        case 0x30: icon = "dialog-warning"; return GTK_MESSAGE_WARNING;
        case 0x40: icon = "dialog-information"; return GTK_MESSAGE_INFO;
        default: icon = nullptr; return GTK_MESSAGE_OTHER;
    }
}

}  // namespace

// The menu's widgets went with the window; a popup still open ends.
void MenuDestroyed() {
    own.menu = nullptr;
    own.items.clear();
    if (own.popupLoop) g_main_loop_quit(own.popupLoop);
}

namespace platform {

void AddMenuItem(int id, const std::string& caption, bool marked) {
    own.items.push_back({id, caption, marked, false, nullptr, 0});
    if (own.menu) MakeItem(own.items.back());
}

// Opened at the pointer by the press that asked for it; runs a loop of its own until the menu
// closes, then delivers the chosen item, if any.
void PopupMenu() {
    if (!form.window) return;
    MakeMenu();
    own.chosen = 0;
    GdkEvent* trigger = gtk_get_current_event();
    gtk_menu_popup_at_pointer(GTK_MENU(own.menu), trigger);
    if (trigger) gdk_event_free(trigger);
    if (!gtk_widget_get_visible(own.menu)) return;
    own.popupLoop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(own.popupLoop);
    g_main_loop_unref(own.popupLoop);
    own.popupLoop = nullptr;
    int id = own.chosen;
    own.chosen = 0;
    if (id != 0 && form.window) Form1_MenuClick(id);
}

// Setting a check mark emits the item's activate signal; from code it must not choose the item.
void SetChecked(int id, bool on) {
    MenuItem* item = FindItem(id);
    if (!item || !item->marked) return;
    item->checked = on;
    if (!item->widget) return;
    g_signal_handler_block(item->widget, item->handler);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item->widget), on);
    g_signal_handler_unblock(item->widget, item->handler);
}

bool IsChecked(int id) {
    MenuItem* item = FindItem(id);
    return item && item->marked && item->checked;
}

void ShowMessage(const std::string& text, const std::string& caption, unsigned buttons) {
    const char* icon = nullptr;
    GtkMessageType type = MessageType(buttons, icon);
    GtkWidget* dialog = gtk_message_dialog_new(form.window ? GTK_WINDOW(form.window) : nullptr, GTK_DIALOG_MODAL, type,
                                               GTK_BUTTONS_OK, "%s", text.c_str());
    if (icon) {
        GtkWidget* beside = gtk_widget_get_parent(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)));
        GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(image, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(beside), image, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(beside), image, 0);
        gtk_widget_show(image);
    }
    gtk_window_set_title(GTK_WINDOW(dialog), (caption.empty() ? AppTitle() : caption).c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace platform
