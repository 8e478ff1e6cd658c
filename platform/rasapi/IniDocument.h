// A private-profile text kept line by line, so that a rewrite keeps every comment and unknown
// key where it stood: the phonebook's storage. Section and key names match without regard to
// case; blanks around names and values are not part of them. Sections are found through an
// index by case-folded name, so a look-up does not grow with the phonebook.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rasapi {

class IniDocument {
public:
    enum class Parse { Ok, Damaged };

    // Splits text on CR, LF or CRLF. Damaged: a NUL byte, an unclosed or empty section
    // header, or a key before the first section.
    Parse parse(std::string_view text);
    std::string text() const;

    // Section names in file order (the first of duplicates only).
    const std::vector<std::string>& sections() const { return sectionNames_; }
    bool hasSection(std::string_view section) const;
    // The name of the section as the file writes it, or nullopt when it is missing.
    std::optional<std::string> sectionName(std::string_view section) const;
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Replaces the key where it stands or adds it after the section's last key; a missing
    // section is added at the end.
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    // Gives the section's header a new name; false when the section is missing.
    bool renameSection(std::string_view from, std::string_view to);
    void appendSection(std::string_view section);

private:
    struct Line {
        std::string raw;
        enum Kind { Other, Section, Key } kind = Other;
        std::string name;   // section or key name, trimmed
        std::string value;  // key value, trimmed, quotes removed
    };
    Parse parseLines(std::string_view text);
    // Index of the header of the first section named `section`, or -1.
    long findSection(std::string_view section) const;
    // One past the last line of the section whose header is at `header`.
    std::size_t sectionEnd(std::size_t header) const;
    // Rebuilds the section index after the lines have changed.
    void reindex();

    std::vector<Line> lines_;
    std::vector<std::string> sectionNames_;
    std::unordered_map<std::string, std::size_t> firstHeader_;  // folded name -> line
};

// Blanks (space, tab) removed from both ends.
std::string_view trimBlanks(std::string_view s);
// ASCII letters compared without regard to case.
bool equalsNoCase(std::string_view a, std::string_view b);
// ASCII letters made lower case: equal results for names equal without regard to case.
std::string foldCase(std::string_view s);

}  // namespace rasapi
