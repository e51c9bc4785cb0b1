/*
 * Builds the text of a .desktop file and checks the application id. entryText puts the lines
 * together in a fixed order, with addLine leaving out a key whose value is empty and escaping the
 * others. The command goes through two layers, first quoted as an Exec argument and then escaped
 * as a string value, because a reader undoes them in the opposite order.
 */
#include "velto_platform/common/desktop_entry.h"

namespace Velto::Platform::Desktop {
namespace {

// A string value: backslash, line breaks, tabs and a leading blank written as escapes.
std::string escapeValue(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // Only a blank in first place needs an escape: readers skip spaces after the equals sign,
        // so it would be lost.
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c == ' ' && i == 0) out += "\\s";
        else out += c;
    }
    return out;
}

// One Exec argument: quoted, with the quoting's reserved characters and field codes escaped.
std::string quoteExecArgument(const std::string& argument) {
    std::string out = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        // A percent sign starts a field code in Exec, and doubling it makes it literal: 50%
        // becomes "50%%".
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

void addLine(std::string& text, const char* key, const std::string& value) {
    if (value.empty()) return;
    text += key;
    text += '=';
    text += escapeValue(value);
    text += '\n';
}

} // namespace

bool validApplicationId(const std::string& id) {
    if (id.empty() || id.size() > 255) return false;
    // True at the start and after each dot, where another dot would mean an empty part: ".a" and
    // "a..b" fail inside the loop, "a." at the final return.
    bool partStart = true;
    for (const char c : id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                             c == '-' || c == '.';
        if (!allowed) return false;
        if (c == '.') {
            if (partStart) return false;
            partStart = true;
        } else {
            partStart = false;
        }
    }
    return !partStart;
}

std::string entryText(const AppInfo& info, const std::string& executable) {
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.5\n";
    addLine(text, "Name", info.name);
    addLine(text, "GenericName", info.genericName);
    addLine(text, "Comment", info.comment);
    // One backslash in the path ends up as four: quoting makes it two, and escapeValue doubles
    // each of those.
    text += "Exec=" + escapeValue(quoteExecArgument(executable)) + "\n";
    text += "Terminal=false\n";
    addLine(text, "Icon", info.icon);
    addLine(text, "StartupWMClass", info.wmClass);
    if (!info.categories.empty()) {
        std::string categories;
        for (const auto& category : info.categories) {
            for (const char c : category) {
                if (c == ';') categories += '\\';
                categories += c;
            }
            // The separator also follows the last category, so Graphics and Education give
            // "Graphics;Education;".
            categories += ';';
        }
        addLine(text, "Categories", categories);
    }
    return text;
}

} // namespace Velto::Platform::Desktop
