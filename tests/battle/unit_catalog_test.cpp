// The unit templates file is read again by every new game: each read gives the file as it is.
#include "battle/unit_catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/log.h"

namespace ma {
namespace {

// The same text twice, a changed one, a broken one and good ones again: a result kept from an
// earlier load would fail at one of these steps. The broken text must give no units at all, not
// those of the load before.
TEST(UnitCatalogue, EveryLoadReadsTheFileAsItIsNow) {
    // The process id keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("ma-unit-catalogue-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("MERGE_ARENA_BUILTIN_DATA", dir.c_str(), 1);
    // The broken text is part of the test, so its log output is kept off the console until the
    // end.
    log::setStderrEnabled(false);
    auto named = [](const std::string& name) {
        return R"({"units":[{"id":"m1","name":")" + name + R"(","type":0}],"heroes":[]})";
    };
    struct Load {
        std::string text;
        std::string name;  ///< the first unit's name; empty: no units
    };
    // Both names have six letters, so the file keeps its size when the name changes and the size
    // alone cannot reveal the change.
    const Load loads[] = {
        {named("Blobby"), "Blobby"}, {named("Blobby"), "Blobby"}, {named("Sprout"), "Sprout"},
        {"{not json", ""},           {named("Blobby"), "Blobby"}, {named("Sprout"), "Sprout"},
    };
    for (const auto& l : loads) {
        SCOPED_TRACE(l.text);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the file is loaded.
        std::ofstream(dir / "units.json", std::ios::trunc) << l.text;
        const UnitCatalogue c = LoadUnitCatalogue();
        if (l.name.empty()) {
            EXPECT_TRUE(c.units.empty());
        } else {
            ASSERT_EQ(c.units.size(), 1u);
            EXPECT_EQ(c.units[0].name, l.name);
        }
    }
    log::setStderrEnabled(true);
    ::unsetenv("MERGE_ARENA_BUILTIN_DATA");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ma
