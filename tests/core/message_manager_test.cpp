/*
 * Pins the order and timing of message delivery: newest subscriber first, each once, with
 * subscriptions that change in the middle of a delivery, a second bus, and delayed sends. Handlers
 * write their names into one shared list, so the list shows who was called and in which order. The
 * bus is given plain pointers, so a handler must live as long as messages can reach it.
 */
#include "core/message_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace ma {
namespace {

struct Handler : IMessageHandle {
    std::string name;
    std::vector<std::string>* calls;
    std::function<void()> onHandle;
    Handler(std::string n, std::vector<std::string>* c) : name(std::move(n)), calls(c) {}
    void Handle(const Message&) override {
        calls->push_back(name);
        // Runs after the name is recorded, so a message sent from here puts its receivers behind
        // this handler in the list.
        if (onHandle) onHandle();
    }
};

TEST(MessageManager, NewestFirstOnceEachAndSelfRemovalKeepsTheRest) {
    Engine eng;
    auto* bus = MessageManager::Ensure();
    std::vector<std::string> calls;
    Handler a("A", &calls), b("B", &calls), c("C", &calls);
    bus->AddSubcriber(TeeMessageType::OnDataChange, &a);
    bus->AddSubcriber(TeeMessageType::OnDataChange, &a);
    bus->AddSubcriber(TeeMessageType::OnDataChange, &b);
    bus->AddSubcriber(TeeMessageType::OnDataChange, &c);
    // C is called first and removes itself during its own call; B and A must still get the same
    // message.
    c.onHandle = [&] { bus->RemoveSubcriber(TeeMessageType::OnDataChange, &c); };
    bus->SendMessage(Message(TeeMessageType::OnDataChange, {12.5}));
    EXPECT_EQ(calls, (std::vector<std::string>{"C", "B", "A"}));
    calls.clear();
    bus->SendMessage(Message(TeeMessageType::OnDataChange));
    EXPECT_EQ(calls, (std::vector<std::string>{"B", "A"}));
    calls.clear();
    bus->SendMessage(Message(TeeMessageType::OnGameStart, {3}));
    EXPECT_TRUE(calls.empty());
}

TEST(MessageManager, ReentrantDeliveryAndSubscribersAddedDuringDeliveryWait) {
    Engine eng;
    auto* bus = MessageManager::Ensure();
    std::vector<std::string> calls;
    Handler a("A", &calls), late("late", &calls), inner("inner", &calls);
    bus->AddSubcriber(TeeMessageType::OnChangeText, &inner);
    bus->AddSubcriber(TeeMessageType::OnDataChange, &a);
    // Since the newest goes first, late would be expected ahead of A, yet it is absent: a
    // subscriber added during a delivery does not get that message. The nested message is
    // delivered before SendMessage returns.
    a.onHandle = [&] {
        bus->AddSubcriber(TeeMessageType::OnDataChange, &late);
        bus->SendMessage(Message(TeeMessageType::OnChangeText));
    };
    bus->SendMessage(Message(TeeMessageType::OnDataChange));
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "inner"}));
}

TEST(MessageManager, SecondBusDestroysItselfAndDelayedSendArrives) {
    Engine eng;
    auto* bus = MessageManager::Ensure();
    std::vector<std::string> calls;
    Handler a("A", &calls);
    bus->AddSubcriber(TeeMessageType::OnGameStart, &a);
    auto second = Node::create("MessageManager2");
    eng.world().spawn(second);
    second->addBehaviour<MessageManager>();
    eng.tick(1 / 60.f);
    EXPECT_TRUE(second->destroyed());
    EXPECT_EQ(MessageManager::Instance(), bus);
    bus->SendMessageWithDelay(Message(TeeMessageType::OnGameStart, {1}), 0.5f);
    // At 1/60 s a frame, 0.5 s is 30 ticks: after 29 nothing may have arrived, and the 30th
    // delivers.
    for (int i = 0; i < 29; ++i) eng.tick(1 / 60.f);
    EXPECT_TRUE(calls.empty());
    eng.tick(1 / 60.f);
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));
}

}  // namespace
}  // namespace ma
