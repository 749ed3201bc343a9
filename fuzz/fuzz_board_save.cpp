// The board save "DataYourChar": read back at every stage set-up; what it holds that the
// board can take is written again by the writer and must read back the same.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "battle/json_reader.h"
#include "battle/table_control.h"
#include "core/static_data.h"
#include "fuzz_support.h"

using namespace ma;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::startInput();
    StaticData::Reset();
    StaticData::level = 5;
    keys::DataYourChar.set(std::string(reinterpret_cast<const char*>(data), size));
    JSONReader reader;
    bool damaged = false;
    std::vector<EnemyData> saved = reader.ReadBoardSave(&damaged);
    fuzz::expect(!damaged || saved.empty(), "a damaged save still placed units");

    std::vector<CharacterData> placeable;
    for (const auto& e : saved)
        if (StaticData::IndexOf(e.id) >= 0 && e.pos >= 0 && e.pos < TableControl::kCellsPerSide)
            placeable.push_back({e.pos, e.id});
    keys::DataYourChar.set(GenerateJSON::BuildText(placeable));
    std::vector<EnemyData> again = reader.ReadBoardSave(&damaged);
    fuzz::expect(!damaged && again.size() == placeable.size(),
                 "the written save does not read back");
    for (size_t i = 0; i < again.size(); ++i)
        fuzz::expect(again[i].pos == placeable[i].pos && again[i].id == placeable[i].id,
                     "the written save reads back different units");
    auto [d, hp, dame] = reader.CheckTypeBoss();
    fuzz::expect(d >= 0 && d <= 7 && hp >= 0 && dame >= 0, "boss measure out of range");
    return 0;
}
