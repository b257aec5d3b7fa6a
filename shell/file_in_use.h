// A file the install must replace that another program holds: which program, and the question to the user.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The names, as the user knows them, of the programs in this user's session that hold path (Restart Manager);
// empty where it names none or the system has no Restart Manager.
std::vector<std::wstring> ProgramsHolding(const std::wstring& path);

// One box: which program holds target (where none is named, target itself), asking the user to close it, with
// 重试 and 取消. True for 重试. Shown by the calling thread without an owner, like the worker's other messages.
bool AskToCloseProgramsHolding(const std::wstring& target);
