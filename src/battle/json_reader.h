#pragma once
// The level catalogue and the board save: reading a stage's enemies (and its boss) and the
// player's saved board, and writing the board back whenever it changes.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json_record.h"

namespace ma {

struct EnemyData {
    int pos = 0;
    std::string id;
};
MA_JSON_RECORD(EnemyData, pos, id)

struct Level {
    int stage = 0;
    std::vector<EnemyData> enemys;
};
MA_JSON_RECORD(Level, stage, enemys)

struct ObjectList {
    std::vector<Level> level;
};
MA_JSON_RECORD(ObjectList, level)

/// The board save as read back (its "coin_reward" is ignored).
struct Enemy {
    std::vector<EnemyData> enemys;
};
MA_JSON_RECORD(Enemy, enemys)

/// One written element of the board save.
struct CharacterData {
    int pos = 0;
    std::string id;
};
MA_JSON_RECORD(CharacterData, pos, id)

/// Reads the catalogue and lays out the current stage and the saved board.
class JSONReader {
public:
    /// The built-in catalogue text (data/levels.json).
    std::string textJSON;
    ObjectList objectList;

    /// Enemies of the current stage, then the player's saved units.
    void Read();
    /// [template offset, hit points, damage] of the current stage's boss.
    std::array<int, 3> CheckTypeBoss();
    /// The catalogue in use: a valid non-empty "Data_Level", else the built-in text (empty
    /// when neither parses). Valid until the next read.
    const ObjectList& ReadCatalogue();
    /// The saved board; empty (with a log line) when the save does not parse.
    std::vector<EnemyData> ReadBoardSave(bool* damaged = nullptr);
    /// The units of a board save text, or nullopt (with the reason) when it does not parse:
    /// what the record reader gives.
    static std::optional<std::vector<EnemyData>> ParseBoardSave(std::string_view text,
                                                                std::string* error = nullptr);

private:
    /// The catalogue is read again at every stage set-up, nearly always from the same text,
    /// and every game of a process starts from the same built-in text: the parse in use
    /// (shared by the readers of this thread while their text is the same), and the one
    /// `objectList` is a copy of, so that a set-up copies the catalogue only when it changed.
    std::shared_ptr<const ObjectList> inUse_, copiedFrom_;
    /// The parsed catalogue of `text`, or null (with `error`) when it does not parse.
    const ObjectList* Parse(const std::string& text, std::string* error);
};

/// Writes the board save (and, as an authoring aid, exports the enemy side as a stage).
class GenerateJSON {
public:
    std::string path;

    void SaveData(const std::string& fileName);
    /// The save text of a list of (pos, id), "" for none.
    static std::string BuildText(const std::vector<CharacterData>& units);
    /// A file name is used only when it is a plain name: letters, digits, '_' and '-'.
    static bool SafeFileName(const std::string& fileName);
};

}  // namespace ma
