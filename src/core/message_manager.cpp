#include "core/message_manager.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/sole_instance.h"

namespace ma {

int Message::intAt(size_t i) const {
    if (!data || i >= data->size()) return 0;
    const auto& v = (*data)[i];
    if (auto* p = std::get_if<int>(&v)) return *p;
    if (auto* p = std::get_if<double>(&v)) return static_cast<int>(*p);
    return 0;
}

double Message::doubleAt(size_t i) const {
    if (!data || i >= data->size()) return 0;
    const auto& v = (*data)[i];
    if (auto* p = std::get_if<double>(&v)) return *p;
    if (auto* p = std::get_if<int>(&v)) return *p;
    return 0;
}

MessageManager* MessageManager::Ensure() {
    if (auto* running = Instance()) return running;
    auto n = Node::create("MessageManager");
    ma::world().spawn(n, true);
    n->addBehaviour<MessageManager>();
    return Instance();
}

void MessageManager::awake() {
    // A second bus (a scene built again) removes itself; the first keeps its subscribers.
    claimSoleInstance(instance, *this);
}

void MessageManager::onDestroy() {
    releaseSoleInstance(instance, *this);
}

void MessageManager::AddSubcriber(TeeMessageType type, IMessageHandle* handle) {
    auto& list = subcribers[type];
    if (std::find(list.begin(), list.end(), handle) == list.end()) list.push_back(handle);
}

void MessageManager::RemoveSubcriber(TeeMessageType type, IMessageHandle* handle) {
    auto it = subcribers.find(type);
    if (it == subcribers.end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), handle), list.end());
}

void MessageManager::SendMessage(const Message& message) {
    if (!subcribers.count(message.type)) return;
    // Newest first, looking the list up again before every call: a handler may remove itself
    // or others while the message is delivered; positions past the shortened end are skipped.
    size_t i = subcribers[message.type].size();
    while (i > 0) {
        --i;
        auto& list = subcribers[message.type];
        if (i >= list.size()) continue;
        list[i]->Handle(message);
    }
}

void MessageManager::SendMessageWithDelay(Message message, float delay) {
    after(delay, [this, message] { SendMessage(message); });
}

size_t MessageManager::subscriberCount(TeeMessageType type) const {
    auto it = subcribers.find(type);
    return it == subcribers.end() ? 0 : it->second.size();
}

}  // namespace ma
