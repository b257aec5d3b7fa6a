// The lines of the uninstall script unload.bat, byte for byte.
#include "shell/batch_lines.h"

#include <utility>

// ReadScriptLines leaves this line out because it starts with neither del nor rd.
const char kScriptFirstLine[] = "@setlocal EnableExtensions DisableDelayedExpansion\r\n";
// Without a line end, the read loop stops before it. With one, the "%~f0" check below would still
// drop it.
const char kSelfDeleteLine[] = "del \"%~f0\"";

std::u16string EscapeForBatch(const std::u16string& path)
{
    std::u16string escaped;
    // Only a guess: each '%' adds a character beyond the reserved size.
    escaped.reserve(path.size());
    for (const char16_t c : path) {
        // The path a/50% becomes a\50%% here.
        escaped.push_back(c == u'/' ? u'\\' : c);
        if (c == u'%')
            escaped.push_back(u'%');
    }
    return escaped;
}

std::string FileDeleteLine(const std::string& name)
{
    return "del \"" + name + "\"\r\n";
}

std::string FolderRemovalLine(const std::string& name)
{
    return "rd /q/s\"" + name + "\"\r\n";
}

std::vector<ScriptLine> ReadScriptLines(const std::string& script)
{
    static const std::string kDelete = "del \"";
    static const std::string kRemoveFolder = "rd /q/s\"";
    std::vector<ScriptLine> lines;
    size_t at = 0;
    while (at < script.size()) {
        // Only CR LF ends a line; a bare LF stays inside the line it is in.
        size_t end = script.find("\r\n", at);
        if (end == std::string::npos)
            break;   // the last line, the self-delete, has no line end
        const std::string line = script.substr(at, end - at);
        at = end + 2;
        ScriptLine parsed;
        size_t open = 0;
        if (line.compare(0, kDelete.size(), kDelete) == 0) {
            parsed.kind = ScriptLine::Kind::Delete;
            open = kDelete.size();
        } else if (line.compare(0, kRemoveFolder.size(), kRemoveFolder) == 0) {
            parsed.kind = ScriptLine::Kind::RemoveFolder;
            open = kRemoveFolder.size();
        } else {
            continue;
        }
        // Needs at least one name character and a closing quote, with no other quote after the
        // opening one: the line del "a"b" is skipped because the first quote after the opening one
        // is not the last character.
        if (line.size() < open + 2 || line.back() != '"' || line.find('"', open) != line.size() - 1)
            continue;
        const std::string name = line.substr(open, line.size() - 1 - open);
        if (name == "%~f0")
            continue;   // the script itself: every script ends with its own
        // cmd reads "%%" as one '%'; a lone '%' was never written by the installer.
        bool escaped = true;
        // Stops at the first lone '%': the name 50%%x reads as 50%x, while 50%x drops the line.
        for (size_t i = 0; i < name.size() && escaped; ++i) {
            if (name[i] != '%') {
                parsed.path.push_back(name[i]);
            } else if (i + 1 < name.size() && name[i + 1] == '%') {
                parsed.path.push_back('%');
                ++i;
            } else {
                escaped = false;
            }
        }
        if (!escaped || parsed.path.empty())
            continue;
        // The line's own bytes, with the line end put back, so it can be written again unchanged.
        parsed.bytes = line + "\r\n";
        lines.push_back(std::move(parsed));
    }
    return lines;
}
