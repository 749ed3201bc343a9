#pragma once
// The game's publish/subscribe bus: synchronous delivery on the main thread, newest
// subscriber first, re-entrant, one persistent instance for the whole run.
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/behaviour.h"
#include "engine/sole_instance.h"

namespace ma {

enum class TeeMessageType {
    OnGameStart = 0,
    OnGameEnd = 1,
    OnWinGame = 2,
    OnLoseGame = 3,
    OnDataChange = 4,
    OnStartPVP = 5,
    OnDataPVPChange = 6,
    OnChangeText = 7,
};

using MessageValue = std::variant<int, double, std::string>;

struct Message {
    TeeMessageType type;
    std::optional<std::vector<MessageValue>> data;

    explicit Message(TeeMessageType t) : type(t) {}
    Message(TeeMessageType t, std::vector<MessageValue> d) : type(t), data(std::move(d)) {}

    /// Payload element i as int / double (0 when absent or of another kind).
    int intAt(size_t i) const;
    double doubleAt(size_t i) const;
};

class IMessageHandle {
public:
    virtual ~IMessageHandle() = default;
    virtual void Handle(const Message& message) = 0;
};

class MessageManager : public CloneableBehaviour<MessageManager> {
public:
    /// The live bus, or nullptr before the first one started.
    static MessageManager* Instance() { return runningInstance<MessageManager>(); }
    /// Creates the bus object under the world's persistent root if there is none yet.
    static MessageManager* Ensure();

    void AddSubcriber(TeeMessageType type, IMessageHandle* handle);
    void RemoveSubcriber(TeeMessageType type, IMessageHandle* handle);
    void SendMessage(const Message& message);
    void SendMessageWithDelay(Message message, float delay);

    size_t subscriberCount(TeeMessageType type) const;

    void awake() override;
    void onDestroy() override;

private:
    static inline MessageManager* instance = nullptr;
    std::map<TeeMessageType, std::vector<IMessageHandle*>> subcribers;
};

}  // namespace ma
