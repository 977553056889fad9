// The title under which the Windows program's runtime reports that memory ran out.
#ifndef LUNOXA_RUNTIME_WIN_H
#define LUNOXA_RUNTIME_WIN_H

#include <string>

// Kept in a fixed buffer, because the report is shown when the heap has failed.
void SetFailureTitle(const std::wstring& title);

#endif
