#pragma once
// The one way game code reaches a long-lived service or a scene-wide controller. Each
// running engine owns one context; the place where the game is put together fills it, and
// a fresh engine (a test) starts with a fresh one, so nothing is left over from an earlier
// game. A slot nobody filled answers with a do-nothing stand-in owned by the context.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ma {

/// The type a slot of interface T answers with when empty. T itself by default (interfaces
/// whose members do nothing by default); specialise it for abstract interfaces.
template <class T>
struct NullService {
    using type = T;
};

class GameContext {
public:
    GameContext() = default;
    GameContext(const GameContext&) = delete;
    GameContext& operator=(const GameContext&) = delete;

    /// The object registered for T, or nullptr.
    template <class T>
    T* find() const {
        const size_t k = key<T>();
        return k < slots_.size() ? static_cast<T*>(slots_[k]) : nullptr;
    }

    /// The object registered for T, or this context's do-nothing stand-in for it.
    template <class T>
    T& get() {
        if (T* object = find<T>()) return *object;
        auto& stand_in = slot(stand_ins_, key<T>());
        if (!stand_in) stand_in = std::make_shared<typename NullService<T>::type>();
        return *static_cast<T*>(static_cast<typename NullService<T>::type*>(stand_in.get()));
    }

    /// Registers `object` for T; nullptr empties the slot. The context does not own it.
    template <class T>
    void set(T* object) {
        const size_t k = key<T>();
        if (object)
            slot(slots_, k) = object;
        else if (k < slots_.size())
            slots_[k] = nullptr;
    }

    /// Empties the slot of T only while it still holds `object` (a controller going away
    /// after a newer one took its place keeps the newer one registered).
    template <class T>
    void release(const T* object) {
        if (find<T>() == object) set<T>(nullptr);
    }

    /// Empties the slot of T and forgets its stand-in (the next get() makes a fresh one).
    template <class T>
    void reset() {
        const size_t k = key<T>();
        if (k < slots_.size()) slots_[k] = nullptr;
        if (k < stand_ins_.size()) stand_ins_[k].reset();
    }

    /// Makes an object that lives as long as the context, registers it for T and returns it
    /// (the adapters the game's assembly creates).
    template <class T, class Impl = T, class... Args>
    Impl& own(Args&&... args) {
        auto object = std::make_shared<Impl>(std::forward<Args>(args)...);
        owned_.push_back(object);
        set<T>(object.get());
        return *object;
    }

    /// Run on every new engine's context before anything else uses it (the test program
    /// puts the local services in; the game's assembly fills its context itself).
    static void setPreset(std::function<void(GameContext&)> preset) {
        preset_() = std::move(preset);
    }
    static const std::function<void(GameContext&)>& preset() { return preset_(); }
    static void applyPreset(GameContext& context) {
        if (preset_()) preset_()(context);
    }

private:
    /// A slot's key: a small number given to each type the first time any context asks for
    /// it, so that a look-up (many a frame) is an index into a short table, not a hash.
    static inline std::atomic<size_t> nextKey_{0};
    template <class T>
    static size_t key() {
        return keyOf<std::remove_cv_t<T>>();
    }
    template <class T>
    static size_t keyOf() {
        static const size_t k = nextKey_.fetch_add(1, std::memory_order_relaxed);
        return k;
    }
    template <class V>
    static V& slot(std::vector<V>& table, size_t k) {
        if (k >= table.size()) table.resize(k + 1);
        return table[k];
    }
    static std::function<void(GameContext&)>& preset_() {
        static std::function<void(GameContext&)> preset;
        return preset;
    }

    std::vector<void*> slots_;
    std::vector<std::shared_ptr<void>> stand_ins_;
    std::vector<std::shared_ptr<void>> owned_;
};

}  // namespace ma
