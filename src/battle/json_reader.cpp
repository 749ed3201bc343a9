/*
 * Turns the catalogue and board save texts into units on the board, and the board back into a save
 * text. Read gets the catalogue from ReadCatalogue, has the controller create the current stage's
 * enemies and then places the units from ReadBoardSave; CheckTypeBoss measures a boss by the
 * previous stage and the saved board. In the other direction SaveData collects units from the
 * controller and BuildText writes them in the form WrittenBoardReader accepts without the JSON
 * library. The stage index is shared through StaticData, and the last parsed catalogue through a
 * cache for each thread.
 */
#include "battle/json_reader.h"

#include <charconv>
#include <filesystem>
#include <fstream>

#include "battle/game_controller.h"
#include "core/saved_keys.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace ma {

namespace {
bool validPos(int pos) {
    return pos >= 0 && pos < TableControl::kCellsPerSide;
}
}  // namespace

namespace {
/// The last catalogue text that parsed on this thread and what it gave.
struct ParsedCatalogue {
    std::string text;
    std::shared_ptr<const ObjectList> list;
};
// One entry per thread, so it needs no lock. Replacing the entry does not free a list another
// reader still uses, since that reader shares ownership through its inUse_.
thread_local ParsedCatalogue tLastParsed;
}  // namespace

// Parses only when the text differs from the cached one. On failure neither the cache nor inUse_
// changes, so inUse_ may still point at an earlier catalogue and the caller has to settle it.
const ObjectList* JSONReader::Parse(const std::string& text, std::string* error) {
    ParsedCatalogue& last = tLastParsed;
    if (!last.list || text != last.text) {
        auto list = parseRecord<ObjectList>(text, error);
        if (!list) return nullptr;
        last.text = text;
        last.list = std::make_shared<const ObjectList>(std::move(*list));
    }
    inUse_ = last.list;
    return inUse_.get();
}

const ObjectList& JSONReader::ReadCatalogue() {
    static const ObjectList none;
    std::string error;
    std::string stored = keys::Data_Level.get();
    if (!stored.empty()) {
        const ObjectList* remote = Parse(stored, &error);
        if (remote && !remote->level.empty()) return *remote;
        log::error("Level catalogue: the received catalogue under \"Data_Level\" is unusable (" +
                   (remote ? std::string("no stages") : error) + "); using the built-in one.");
    }
    // A received text that parsed but held no stages is already in inUse_ here. This parse
    // replaces it, or the branch below clears it, so that inUse_ matches the catalogue returned.
    const ObjectList* builtin = Parse(textJSON, &error);
    if (!builtin) {
        log::error("Level catalogue: the built-in catalogue does not parse (" + error + ").");
        inUse_ = nullptr;
        return none;
    }
    return *builtin;
}

// An empty save is a valid empty board and leaves the damaged flag false; only a text that fails
// to parse sets it. Both return no units, so a caller that must tell them apart has to pass the
// flag.
std::vector<EnemyData> JSONReader::ReadBoardSave(bool* damaged) {
    if (damaged) *damaged = false;
    std::string text = keys::DataYourChar.get();
    if (text.empty()) return {};
    std::string error;
    auto save = ParseBoardSave(text, &error);
    if (!save) {
        // The save stays as it is until the player changes the board.
        log::error("Board save: \"DataYourChar\" does not parse (" + error +
                   "); the board starts empty.");
        if (damaged) *damaged = true;
        return {};
    }
    return std::move(*save);
}

namespace {
// Reads the board save in the one form the game writes it (no spaces, the members in their
// order, plain ids, small whole numbers); false for anything else, which the record reader
// then reads (or refuses) as before. Every set-up reads the save.
class WrittenBoardReader {
public:
    explicit WrittenBoardReader(std::string_view text) : text_(text) {}

    // Needs at least one unit, which fits BuildText: it writes an empty text for an empty board,
    // never an empty array. On failure, units read so far stay in the output, so the caller must
    // discard them.
    bool read(std::vector<EnemyData>& out) {
        if (!take("{\"enemys\":[")) return false;
        do {
            EnemyData e;
            if (!take("{\"pos\":") || !number(e.pos) || !take(",\"id\":\"") || !plain(e.id) ||
                !take("\"}"))
                return false;
            out.push_back(std::move(e));
        } while (take(","));
        int reward = 0;
        // The reward is parsed only to check the form and is then dropped. The text must end right
        // after the brace, so anything trailing sends it to the record reader.
        return take("],\"coin_reward\":") && number(reward) && take("}") && at_ == text_.size();
    }

private:
    // Moves on only after a full match. A failed attempt leaves the position alone, which lets the
    // unit loop try a comma and then go on to the closing bracket.
    bool take(std::string_view part) {
        if (text_.substr(at_, part.size()) != part) return false;
        at_ += part.size();
        return true;
    }
    // 0, or up to nine digits without a leading zero: always within an int.
    bool number(int& out) {
        size_t digits = 0;
        int v = 0;
        while (at_ + digits < text_.size()) {
            const char c = text_[at_ + digits];
            if (c < '0' || c > '9') break;
            // A tenth digit is refused before it is added, so the largest value is 999999999,
            // below the int limit of 2147483647.
            if (digits == 9) return false;
            v = v * 10 + (c - '0');
            ++digits;
        }
        // Accepts "0" but not "07", and a minus sign counts as no digits; such texts are left to
        // the record reader.
        if (digits == 0 || (digits > 1 && text_[at_] == '0')) return false;
        at_ += digits;
        out = v;
        return true;
    }
    // Printable ASCII up to the closing quote, with nothing escaped.
    bool plain(std::string& out) {
        const size_t from = at_;
        while (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                // The position stays on the closing quote, which the caller then takes together
                // with the brace.
                out.assign(text_.substr(from, at_ - from));
                return true;
            }
            if (c < 0x20 || c > 0x7e || c == '\\') return false;
            ++at_;
        }
        return false;
    }

    std::string_view text_;
    size_t at_ = 0;
};
}  // namespace

std::optional<std::vector<EnemyData>> JSONReader::ParseBoardSave(std::string_view text,
                                                                 std::string* error) {
    // When the quick reader gives up halfway, its partial units are abandoned and the record
    // reader starts again from the whole text.
    std::vector<EnemyData> units;
    if (WrittenBoardReader(text).read(units)) return units;
    auto save = parseRecord<Enemy>(text, error);
    if (!save) return std::nullopt;
    return std::move(save->enemys);
}

void JSONReader::Read() {
    auto* gc = GameController::Intance;
    if (!gc) return;
    const ObjectList& catalogue = ReadCatalogue();
    // Nearly every set-up reads the catalogue it read last time: copied only when it changed.
    if (!inUse_ || inUse_ != copiedFrom_) {
        // Also copied when inUse_ is null, as two null pointers would compare equal and could
        // leave an older catalogue in place. Comparing pointers is enough because copiedFrom_
        // keeps its list alive, so a new list cannot get the same address.
        objectList = catalogue;
        copiedFrom_ = inUse_;
    }
    StaticData::maxLevel = static_cast<int>(objectList.level.size());
    if (!objectList.level.empty()) {
        if (StaticData::level < 0 || StaticData::level >= StaticData::maxLevel) {
            int clamped = std::clamp(StaticData::level, 0, StaticData::maxLevel - 1);
            log::warning("Level catalogue: stage index " + std::to_string(StaticData::level) +
                         " is outside the catalogue of " + std::to_string(StaticData::maxLevel) +
                         " stages; playing index " + std::to_string(clamped) + ".");
            StaticData::level = clamped;
        }
        // Taken from the copy in objectList, not from the catalogue reference: CheckTypeBoss reads
        // the catalogue again inside this loop, and that may replace the list behind the
        // reference.
        const Level& stage = objectList.level[static_cast<size_t>(StaticData::level)];
        for (const auto& e : stage.enemys) {
            if (!validPos(e.pos)) {
                log::warning("Level catalogue: enemy \"" + e.id + "\" on cell " +
                             std::to_string(e.pos) + " is off the board; skipped.");
                continue;
            }
            if (e.id == "boss") {
                auto [d, hp, dame] = CheckTypeBoss();
                auto boss = gc->GenBoss(d + 1, e.pos);
                if (!boss) continue;
                boss->MaxHP = hp;
                boss->HP = hp;
                boss->Dame = dame;
                boss->Range *= 1.5f;
                boss->IdStr = "boss";
                // GetRatioHP divides by enemyHP to price each point of damage, so the hit points
                // assigned here have to be part of that total.
                gc->enemyHP += static_cast<float>(hp);
                continue;
            }
            int ID = StaticData::IndexOf(e.id);
            if (ID < 0) {
                log::warning("Level catalogue: unknown unit id \"" + e.id + "\"; skipped.");
                continue;
            }
            gc->GenEnemy(ID, e.pos);
        }
    }
    auto* table = gc->tableControl;
    // Each placed unit saves the whole board: saved once, when the last one is placed.
    GameController::BoardSaveBatch placing(*gc);
    for (const auto& e : ReadBoardSave()) {
        int ID = StaticData::IndexOf(e.id);
        if (ID < 0 || !validPos(e.pos) || !table) {
            log::warning("Board save: unit \"" + e.id + "\" on cell " + std::to_string(e.pos) +
                         " cannot be placed; skipped.");
            continue;
        }
        int pos = e.pos;
        // The unit listed first keeps the cell and a later one moves to a free cell. If that cell
        // belongs to a unit further down the save, that unit is moved in its turn.
        if (!table->GetBoxWithID(pos, false)->IsFree()) {
            auto free = table->GetBox(false);
            if (!free) {
                log::warning("Board save: no free cell left for \"" + e.id + "\"; skipped.");
                continue;
            }
            pos = free->node()->siblingIndex();
            log::warning("Board save: two units on cell " + std::to_string(e.pos) + "; \"" + e.id +
                         "\" moved to cell " + std::to_string(pos) + ".");
        }
        gc->GenChar(ID, pos);
    }
}

// Hit points and damage are the sums over the previous stage's enemies, taken from their templates
// in ListMonster and scaled by the BossDame percentage. With no previous stage both sums stay 0.
std::array<int, 3> JSONReader::CheckTypeBoss() {
    auto* gc = GameController::Intance;
    const ObjectList& catalogue = ReadCatalogue();
    long long sumHP = 0, sumDame = 0;
    int prev = StaticData::level - 1;
    if (prev >= 0 && prev < static_cast<int>(catalogue.level.size())) {
        for (const auto& e : catalogue.level[static_cast<size_t>(prev)].enemys) {
            int ID = StaticData::IndexOf(e.id);
            if (ID < 0 || !gc || ID >= static_cast<int>(gc->ListMonster.size())) continue;
            auto t = gc->ListMonster[static_cast<size_t>(ID)]->getBehaviour<Character>();
            if (!t) continue;
            sumHP += t->MaxHP;
            sumDame += t->Dame;
        }
    } else {
        log::warning(
            "Level catalogue: a boss has no previous stage to measure; it gets no strength.");
    }
    // The highest unit index from 0 to 7 on the saved board; higher indices are passed over. Saved
    // units 2, 5 and 9 give 5, and Read then asks for boss 6. An empty board gives 0.
    int d = 0;
    for (const auto& e : ReadBoardSave()) {
        int ID = StaticData::IndexOf(e.id);
        if (ID >= 0 && ID <= 7 && ID > d) d = ID;
    }
    int p = keys::BossDame.get();
    log::debug("BossDame " + std::to_string(p));
    // Saturated: a huge army or percent gives the strongest boss, never a negative one.
    auto part = [p](long long sum) {
        // Multiplied in 64 bits before dividing, so the fraction is lost only once: 50 percent of
        // 333 is 16650 / 100 = 166. The upper bound fits an int, so the cast keeps the value.
        return static_cast<int>(std::clamp<long long>(p * sum / 100, 0, 100'000'000));
    };
    return {d, part(sumHP), part(sumDame)};
}

// The name becomes part of a path, so dots and slashes are refused and it cannot lead out of the
// data folder. The cast to unsigned char is needed because isalnum is undefined for negative
// values.
bool GenerateJSON::SafeFileName(const std::string& fileName) {
    if (fileName.empty() || fileName.size() > 64) return false;
    for (char c : fileName)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

namespace {
// An id the JSON writer copies unchanged: printable ASCII other than the quote and the
// backslash. Every unit id is one; anything else goes through the JSON library, which escapes
// it (or refuses it) as it always has.
bool plainId(const std::string& id) {
    for (unsigned char c : id)
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
    return true;
}

void appendInt(std::string& text, int v) {
    // The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of room
    // and its error code needs no check.
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    text.append(buf, end);
}
}  // namespace

std::string GenerateJSON::BuildText(const std::vector<CharacterData>& units) {
    if (units.empty()) return "";
    // The board is saved whenever it changes (each unit of a set-up, each purchase), so the
    // text is written straight out: the same bytes the record writer gives, without building
    // the library's tree for every element.
    std::string text;
    // An estimate that avoids regrowth: 11 characters of opening, 24 for a unit (16 fixed, the
    // rest for comma, cell and id) and 20 for the ending. Longer ids only make the string grow.
    text.reserve(11 + units.size() * 24 + 20);
    text += "{\"enemys\":[";
    for (size_t i = 0; i < units.size(); ++i) {
        if (i) text += ',';
        const CharacterData& u = units[i];
        if (!plainId(u.id)) {
            text += toJsonText(u);
            continue;
        }
        // Spelling and member order must match what WrittenBoardReader expects. If only one side
        // changes, saves still load, but through the slower record reader.
        text += "{\"pos\":";
        appendInt(text, u.pos);
        text += ",\"id\":\"";
        text += u.id;
        text += "\"}";
    }
    text += "],\"coin_reward\":";
    appendInt(text, StaticData::Reward[0]);
    text += '}';
    return text;
}

void GenerateJSON::SaveData(const std::string& fileName) {
    auto* gc = GameController::Intance;
    if (!gc) return;
    if (!SafeFileName(fileName)) {
        log::error("Board save: \"" + fileName + "\" is not a plain file name; nothing written.");
        return;
    }
    const std::string& dataDir = Engine::current().dataDir();
    path = dataDir + "/" + "Scripts/Data/" + fileName + ".json";
    // Only this name exports the enemy side to a file. Any other accepted name saves the player's
    // side under the DataYourChar key, whatever the name is.
    bool exportStage = fileName == "DataLevel";
    const auto& list = exportStage ? gc->listEnemy : gc->listChar;
    std::vector<CharacterData> units;
    for (const auto& c : list) {
        if (!c->BoxTarget || c->ID < 0 || c->ID >= static_cast<int>(StaticData::List_ID.size()))
            continue;
        // The cell number is the box's index among its siblings, the same numbering Read uses when
        // it moves a unit to a free cell.
        units.push_back({c->BoxTarget->node()->siblingIndex(),
                         StaticData::List_ID[static_cast<size_t>(c->ID)]});
    }
    std::string text = BuildText(units);
    if (!exportStage) {
        // Stored before the data folder is checked, so the board is saved even in a run without
        // one. An empty board stores an empty text, which clears the earlier save.
        keys::DataYourChar.set(text);
        return;
    }
    if (dataDir.empty()) {
        log::warning("Stage export: no data folder in this run; nothing written.");
        return;
    }
    std::error_code ec;
    // This overload reports through the error code instead of throwing; if the folder could not be
    // made, opening the file fails and is logged below.
    std::filesystem::create_directories(dataDir + "/Scripts/Data", ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out || !(out << text)) log::error("Stage export: could not write " + path + ".");
}

}  // namespace ma
