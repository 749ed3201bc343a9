// The level catalogue as received under "Data_Level": read as the stages are set up, and
// measured for a boss of any stage.
#include <cstddef>
#include <cstdint>

#include "battle/json_reader.h"
#include "core/static_data.h"
#include "fuzz_support.h"

using namespace ma;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::startInput();
    StaticData::Reset();
    // The first byte picks the stage, including indices the catalogue may not have.
    StaticData::level = static_cast<int>(data[0]) - 8;
    keys::Data_Level.set(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    JSONReader reader;
    // A small stand-in for the built-in catalogue keeps every input quick; the shipped one is
    // a seed of the corpus.
    reader.textJSON = R"({"level":[{"stage":1,"enemys":[{"pos":2,"id":"m1"}]},)"
                      R"({"stage":2,"enemys":[{"pos":7,"id":"boss"}]}]})";
    ObjectList catalogue = reader.ReadCatalogue();
    fuzz::expect(!catalogue.level.empty(), "no catalogue at all, not even the built-in one");
    auto [d, hp, dame] = reader.CheckTypeBoss();
    fuzz::expect(d >= 0 && d <= 7, "boss template outside m1..m8");
    fuzz::expect(hp >= 0 && dame >= 0, "negative boss strength");
    return 0;
}
