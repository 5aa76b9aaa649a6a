// UTF-8 text to paths and back, with the folder name outside ASCII that a user may give the
// program's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/system/path_text.h"
#include "platform/system/system.h"
#include "platform/testing/test_folder.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// The same name as UTF-8 text and as the standard's UTF-8 literal, which every platform's
// path reads as UTF-8.
const std::string NAME_TEXT = "V\xC3\xB6rnak \xC3\x9Cn\xC3\xAF" "code \xE6\xB5\x8B\xE8\xAF\x95";
const char8_t* const NAME_LITERAL = u8"Vörnak Ünïcode 测试";

TEST(PathText, NameOutsideAsciiBothWays) {
    EXPECT_EQ(path_from_utf8(NAME_TEXT), fs::path(NAME_LITERAL));
    EXPECT_EQ(utf8_from_path(fs::path(NAME_LITERAL)), NAME_TEXT);
    EXPECT_EQ(utf8_from_path(path_from_utf8(NAME_TEXT)), NAME_TEXT);
    const std::string joined = utf8_from_path(path_from_utf8(NAME_TEXT) / "roms");
    EXPECT_EQ(joined, NAME_TEXT + PATH_SEPARATOR + "roms");
    EXPECT_TRUE(path_from_utf8("").empty());
    EXPECT_EQ(utf8_from_path(fs::path()), "");
}

TEST(PathText, FileInFolder) {
    EXPECT_EQ(path_in_folder("", "samples/roles.cfg"), "samples/roles.cfg");
    EXPECT_EQ(path_in_folder(NAME_TEXT, "gamecontrollerdb.txt"), NAME_TEXT + PATH_SEPARATOR + "gamecontrollerdb.txt");
}

// A folder made through the text is listed under the very name, and found again by it.
TEST(PathText, FolderMadeFromTextHasTheName) {
    const fs::path scratch = test::scratch_folder("path_text");
    const std::string folder = utf8_from_path(scratch / path_from_utf8(NAME_TEXT));
    ASSERT_TRUE(fs::create_directory(path_from_utf8(folder)));
    std::string listed;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch)) {
        const std::u8string name = entry.path().filename().u8string();
        listed.assign(name.begin(), name.end());
    }
    EXPECT_EQ(listed, NAME_TEXT);
    EXPECT_TRUE(fs::is_directory(path_from_utf8(folder)));
    fs::remove_all(scratch);
}

#if defined(_WIN32)
// A byte that is no UTF-8 never turns the path into the empty one (the current folder).
TEST(PathText, BadBytesKeepAPath) {
    const fs::path path = path_from_utf8("a\xFF" "b");
    EXPECT_EQ(path.native().size(), 3u);
    EXPECT_EQ(path.native()[1], L'\uFFFD');
}
#endif

}  // namespace
}  // namespace vornak
