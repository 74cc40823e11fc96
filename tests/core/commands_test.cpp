// The program's commands: one definition each, and no command number written
// anywhere else in the sources and tests.
#include "core/app/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(Commands, EachNameAndNumberIsDefinedOnce) {
    std::set<UINT> numbers;
    std::set<std::string> names;
    for (const CCommandInfo& c : AllCommands()) {
        EXPECT_TRUE(numbers.insert(c.id).second) << c.name;
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        EXPECT_EQ(FindCommand(c.id), &c);
        EXPECT_EQ(FindCommandByName(c.name), &c);
    }
    EXPECT_EQ(FindCommand(4711), nullptr);
    EXPECT_EQ(FindCommandByName("ID_NO_SUCH_COMMAND"), nullptr);
    EXPECT_EQ(FindCommandByName("ID_REFRESH_SELECTED_BLOG")->id, 32784u);
    EXPECT_STREQ(FindCommand(ID_REFRESH_SELECTED_BLOG)->key, "F5");
}

// A command number (32768 and up) stands only in the one definition: the
// sources, the tests and the resources name the command. Lower numbers (the
// browse bar's controls) are too common to look for.
TEST(Commands, NoCommandNumberStandsOutsideItsDefinition) {
    const char* tests = std::getenv("QV_TEST_DATA");
    ASSERT_NE(tests, nullptr);
    const fs::path root = fs::path(tests) / "..";
    std::map<std::string, std::string> numbers;
    for (const CCommandInfo& c : AllCommands())
        if (c.id >= 0x8000) numbers[std::to_string(c.id)] = c.name;
    const std::regex number("(^|[^0-9A-Za-z_.])([0-9]{5})(?![0-9A-Za-z_.])");
    // This test's own file names one number, to check the definition.
    const fs::path definition = fs::weakly_canonical(root / "core" / "app" / "commands.h");
    const fs::path self = fs::weakly_canonical(root / "tests" / "core" / "commands_test.cpp");
    int files = 0;
    for (const char* folder : {"platform", "core", "feeds", "controls", "mainwnd", "account",
                               "media", "importer", "tests", "bench", "res"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h" && !(folder == std::string("res") && ext == ".txt"))
                continue;
            const fs::path file = fs::weakly_canonical(entry.path());
            if (file == definition || file == self) continue;
            if (entry.path().string().find("/fuzz/corpus/") != std::string::npos) continue;
            ++files;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            for (std::sregex_iterator m(text.begin(), text.end(), number), end; m != end; ++m)
                if (auto it = numbers.find((*m)[2].str()); it != numbers.end())
                    ADD_FAILURE() << entry.path().lexically_relative(root).string() << " writes "
                                  << it->first << " for " << it->second;
        }
    }
    EXPECT_GT(files, 100);
}

}  // namespace
