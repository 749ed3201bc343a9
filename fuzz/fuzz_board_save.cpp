// The board save "DataYourChar": read back at every stage set-up; what it holds that the
// board can take is written again by the writer and must read back the same.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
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

    // The save in the game's own form is read without the JSON library: whatever the text,
    // the result must be the library's.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto direct = JSONReader::ParseBoardSave(text);
    const auto library = parseRecord<Enemy>(text);
    fuzz::expect(direct.has_value() == library.has_value(), "the readers disagree on a save");
    if (direct && library) {
        fuzz::expect(direct->size() == library->enemys.size(), "the readers read other boards");
        for (size_t i = 0; i < direct->size() && i < library->enemys.size(); ++i)
            fuzz::expect((*direct)[i].pos == library->enemys[i].pos &&
                             (*direct)[i].id == library->enemys[i].id,
                         "the readers read other units");
    }
    // And it is written without the library too: the same text for every board, odd ids
    // included (a text that is not UTF-8 is refused by both).
    std::vector<CharacterData> all;
    for (const auto& e : saved) all.push_back({e.pos, e.id});
    if (!all.empty()) {
        std::string written, expected;
        bool writtenThrew = false, expectedThrew = false;
        try {
            written = GenerateJSON::BuildText(all);
        } catch (const std::exception&) {
            writtenThrew = true;
        }
        try {
            OrderedJson j = OrderedJson::object();
            j["enemys"] = all;
            j["coin_reward"] = StaticData::Reward[0];
            expected = j.dump();
        } catch (const std::exception&) {
            expectedThrew = true;
        }
        fuzz::expect(writtenThrew == expectedThrew && written == expected,
                     "the board save text is not the library's");
    }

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
