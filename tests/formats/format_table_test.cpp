// The words that list the extensions of each format (d88conv's manual, the
// README, the page's chooser) say what the formats' table holds, group by
// group in its order.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/disk_formats.h"
#include "tests/support/files.h"

namespace {

using Groups = std::vector<std::vector<std::string>>;

// The table's extensions, ".d88" and so on, a group for each run of one format.
Groups TableGroups() {
    Groups groups;
    const char* format = nullptr;
    for (const FormatExtension& known : kFormatExtensions) {
        if (format == nullptr || std::string(format) != known.format) groups.emplace_back();
        format = known.format;
        groups.back().push_back(std::string(".") + known.extension);
    }
    return groups;
}

std::string SourceText(const std::string& name) {
    const Bytes bytes = ReadFile(std::string(D88CUT_SOURCE_DIR) + "/" + name);
    return std::string(bytes.begin(), bytes.end());
}

// The text of source from the first begin to the end after it.
std::string Between(const std::string& source, const std::string& begin, const std::string& end) {
    const std::size_t from = source.find(begin);
    EXPECT_NE(from, std::string::npos) << begin;
    const std::size_t to = source.find(end, from);
    EXPECT_NE(to, std::string::npos) << end;
    return from == std::string::npos || to == std::string::npos ? ""
                                                                : source.substr(from, to - from);
}

// The extensions of text in groups: a group for each match of group, its
// extensions as ".x" words.
Groups GroupsIn(const std::string& text, const std::regex& group) {
    const std::regex extension(R"((?:^|[\s"])(\.[0-9a-z]+)(?=[\s",;]|$))");
    Groups groups;
    for (std::sregex_iterator g(text.begin(), text.end(), group), end; g != end; ++g) {
        const std::string words = (*g)[1];
        groups.emplace_back();
        for (std::sregex_iterator e(words.begin(), words.end(), extension); e != end; ++e)
            groups.back().push_back((*e)[1]);
    }
    return groups;
}

TEST(FormatTableTest, TheWordsListEveryExtensionOfTheTable) {
    const Groups table = TableGroups();
    ASSERT_EQ(table.size(), 4u);  // D88, raw, IMD, HFE

    // d88conv(1): a .BR or .B line of extensions for each format.
    const std::string manual =
        Between(SourceText("man/d88conv.1.in"), "The format of\n.I out", "The format of each");
    EXPECT_EQ(GroupsIn(manual, std::regex(R"((?:^|\n)\.BR? ([^\n]*\.[^\n]*))")), table);

    // The README's d88conv section: a `...` span for each format.
    const std::string readme = SourceText("README.md");
    const std::string conv =
        Between(readme, "writes OUT in the format its extension names", "or `-f");
    EXPECT_EQ(GroupsIn(conv, std::regex(R"(`([^`]*)`)")), table);

    // The README's page section, and the chooser's label: D88's own.
    const std::string page = Between(readme, "Drop a D88 file anywhere on it", "in any");
    EXPECT_EQ(GroupsIn(page, std::regex(R"(`([^`]*)`)")), Groups{table[0]});
    const std::string label =
        Between(SourceText("web/index.html"), "<label for=\"file\">", "; or IMD");
    EXPECT_EQ(GroupsIn(label + " ", std::regex(R"(\(([^)]*))")), Groups{table[0]});
}

}  // namespace
