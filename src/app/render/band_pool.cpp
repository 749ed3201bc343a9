#include "app/render/band_pool.h"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

namespace ma::render {

BandPool::BandPool(int threads) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { workerLoop(); });
}

BandPool::~BandPool() {
    stop_.store(true, std::memory_order_seq_cst);
    generation_.fetch_add(1, std::memory_order_seq_cst);
    generation_.notify_all();
    for (auto& t : workers_) t.join();
}

int BandPool::defaultThreads() {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__linux__)
    // The cores this process may run on, not the machine's (a container, taskset).
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
#endif
    return std::clamp(cores - 1, 1, 8);
}

void BandPool::run(int pieces, Piece piece, void* context) {
    if (pieces <= 0) return;
    if (workers_.empty() || pieces == 1) {
        for (int i = 0; i < pieces; ++i) piece(context, i);
        return;
    }
    uint32_t gen = generation_.load(std::memory_order_relaxed) + 1;
    pieces = std::min(pieces, 0xffff);
    piece_.store(piece, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    next_.store(static_cast<uint64_t>(gen) << 32 | static_cast<uint64_t>(pieces) << 16,
                std::memory_order_release);
    generation_.store(gen, std::memory_order_seq_cst);
    generation_.notify_all();
    takePieces(gen);
    // Asleep until the last piece is done (the standard library spins only briefly first).
    for (int d = done_.load(std::memory_order_acquire); d < pieces;
         d = done_.load(std::memory_order_acquire))
        done_.wait(d, std::memory_order_acquire);
}

void BandPool::takePieces(uint32_t gen) {
    uint64_t v = next_.load(std::memory_order_acquire);
    for (;;) {
        const int pieces = static_cast<int>((v >> 16) & 0xffffu);
        if (static_cast<uint32_t>(v >> 32) != gen || static_cast<int>(v & 0xffffu) >= pieces)
            return;
        if (!next_.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel)) continue;
        // Taken a piece of this job: the job cannot end, nor the next one start, before
        // it is done, so what it is stays as it was published.
        piece_.load(std::memory_order_relaxed)(context_.load(std::memory_order_relaxed),
                                               static_cast<int>(v & 0xffffu));
        if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == pieces) done_.notify_all();
        v = next_.load(std::memory_order_acquire);
    }
}

void BandPool::workerLoop() {
    // The generation the pool was made with, not the one when this thread gets to run: a
    // thread started late, after the pool was already stopped, must not sleep on the stop.
    uint32_t seen = 0;
    for (;;) {
        generation_.wait(seen, std::memory_order_acquire);
        seen = generation_.load(std::memory_order_acquire);
        // Read after the generation: the stop is written before its bump, so a thread that
        // has seen the bump cannot go back to sleep on it.
        if (stop_.load(std::memory_order_acquire)) return;
        takePieces(seen);
    }
}

}  // namespace ma::render
