// The tests' own folders: every creation a new folder of its own, scratch folders fresh.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/test_folder.h"

namespace vornak::test {
namespace {

namespace fs = std::filesystem;

bool is_empty_folder(const fs::path& path) { return fs::is_directory(path) && fs::is_empty(path); }

// Two processes each create one; here two creations in one process stand for them.
TEST(TestFolder, EveryCreationIsANewFolderUnderTheTemporaryFolder) {
    const fs::path first = detail::create_process_folder();
    const fs::path second = detail::create_process_folder();
    EXPECT_NE(first, second);
    for (const fs::path& folder : {first, second}) {
        EXPECT_TRUE(is_empty_folder(folder)) << folder;
        EXPECT_EQ(folder.parent_path(), (fs::temp_directory_path() / "x").parent_path());
        fs::remove(folder);
    }
    EXPECT_NE(process_folder(), first);
    EXPECT_TRUE(fs::is_directory(process_folder()));
}

TEST(TestFolder, ScratchFoldersStartEmptyInsideTheProcessFolder) {
    const fs::path scratch = scratch_folder("scratch");
    EXPECT_EQ(scratch.parent_path(), process_folder());
    std::ofstream(scratch / "left.txt") << "from before";
    EXPECT_EQ(scratch_folder("scratch"), scratch);
    EXPECT_TRUE(is_empty_folder(scratch));
    const fs::path own = current_test_folder();
    EXPECT_EQ(own, process_folder() / "TestFolder.ScratchFoldersStartEmptyInsideTheProcessFolder");
    EXPECT_TRUE(is_empty_folder(own));
}

}  // namespace
}  // namespace vornak::test
