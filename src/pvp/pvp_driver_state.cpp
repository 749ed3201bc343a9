/*
 * Builds a JSON snapshot of the player's record, the chosen opponent and both powers from the
 * running controller's current values.
 */
#include "pvp/pvp_driver_state.h"

#include "engine/sole_instance.h"
#include "pvp/pvp_controller.h"

namespace ma {

nlohmann::ordered_json PvpDriverState() {
    auto* c = runningInstance<PVPController>();
    if (!c) return nullptr;
    const auto& p = c->player();
    // The ordered type writes the keys in the order they are set here.
    nlohmann::ordered_json j;
    j["id"] = p.id;
    j["namePlayer"] = p.namePlayer;
    j["cup"] = p.cup;
    j["typeRank"] = std::string(RankName(p.typeRank));
    j["ticket"] = p.ticket;
    if (const DataPlayerFake* o = c->Opponent()) {
        nlohmann::ordered_json op;
        op["id"] = o->id;
        op["namePlayer"] = o->namePlayer;
        op["country"] = o->country;
        op["cup"] = o->cup;
        op["typeRank"] = std::string(RankName(o->typeRank));
        j["playerPake"] = std::move(op);
    } else {
        // An explicit null keeps the key present while no opponent is chosen.
        j["playerPake"] = nullptr;
    }
    j["powerPlayer"] = c->powerPlayer;
    j["powerOpponent"] = c->powerOpponent;
    j["isRewardRank"] = c->isRewardRank;
    return j;
}

}  // namespace ma
