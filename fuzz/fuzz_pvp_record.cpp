// The saved PVP record "PVPSAVELOAD": read at the PVP start-up, and what is read (or the fresh
// record that replaces an unreadable text) written back must read back as loaded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pvp/save_load_pvp.h"

using namespace ma;

namespace {

std::vector<DataPlayerFake> players() {
    std::vector<DataPlayerFake> list(3);
    for (int i = 0; i < 3; ++i) {
        list[static_cast<size_t>(i)].id = i;
        list[static_cast<size_t>(i)].cup = 10 * i;
    }
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::startInput();
    const DateTime now = DateTime::fromCivil(2026, 12, 23, 10, 0, 0);
    keys::PVPSAVELOAD.set(std::string(reinterpret_cast<const char*>(data), size));
    SaveLoadPVP first;
    auto datas = players();
    first.LoadData(now, "vn", datas);
    (void)first.SavedTime();
    first.SaveData(now, datas);

    SaveLoadPVP again;
    auto datasAgain = players();
    fuzz::expect(again.LoadData(now, "vn", datasAgain) == SaveLoadPVP::LoadResult::Loaded,
                 "the written PVP record does not read back");
    fuzz::expect(toJsonText(again.data) == toJsonText(first.data),
                 "the written PVP record reads back different");
    for (size_t i = 0; i < datas.size(); ++i)
        fuzz::expect(datasAgain[i].cup == datas[i].cup, "the saved cups read back different");
    return 0;
}
