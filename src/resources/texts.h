/* Every text the user sees, in UTF-8; the platform layer converts them for Windows. */
#ifndef LUNOXA_TEXTS_H
#define LUNOXA_TEXTS_H

/* Start of the window caption; the version follows it. */
#define TEXT_CAPTION_BASE "ぽぬ画像半透明化"
/* Caption of the window before it opens (replaced at once). */
#define TEXT_CAPTION_INITIAL "ぽぬ画像半透明化"

/* Refusal of a second copy: text and caption of the message box. */
#define TEXT_ALREADY_RUNNING "既に起動しています"
#define TEXT_ALREADY_RUNNING_CAPTION "複数起動不可"

/* The menu, never shown as a menu bar, and its items as the context menu offers them. */
#define TEXT_MENU "メニュー"
#define TEXT_MENU_ALL "白色を透明に"
#define TEXT_MENU_HALF "全体を半透明に"
#define TEXT_MENU_FRONT "常に手前に表示"
#define TEXT_MENU_END "閉じる"

/* Version resource strings. */
#define TEXT_FILE_DESCRIPTION "画像を半透明表示する"
#define TEXT_COMMENTS "このプログラムは Windows 2000 または Windows XP でのみ動作します"

#endif
