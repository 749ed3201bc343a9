#include "app/render/band_pool.h"

#include <algorithm>
#include <chrono>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MA_POOL_PAUSE() _mm_pause()
#else
#define MA_POOL_PAUSE() std::this_thread::yield()
#endif

namespace ma::render {

namespace {
// How long an idle thread watches for the next job before it sleeps: longer than the gaps
// between the jobs of one frame, far shorter than the gap between frames.
constexpr auto kSpin = std::chrono::microseconds(300);
}  // namespace

BandPool::BandPool(int threads) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { workerLoop(); });
}

BandPool::~BandPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

int BandPool::defaultThreads() {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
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
    {
        // Under the lock, so a thread just going to sleep cannot miss it.
        std::lock_guard<std::mutex> lock(mutex_);
        generation_.store(gen, std::memory_order_release);
    }
    wake_.notify_all();
    takePieces(gen);
    while (done_.load(std::memory_order_acquire) < pieces) MA_POOL_PAUSE();
}

void BandPool::takePieces(uint32_t gen) {
    uint64_t v = next_.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<uint32_t>(v >> 32) != gen || (v & 0xffffu) >= ((v >> 16) & 0xffffu)) return;
        if (!next_.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel)) continue;
        // Taken a piece of this job: the job cannot end, nor the next one start, before
        // it is done, so what it is stays as it was published.
        call(piece_.load(std::memory_order_relaxed), context_.load(std::memory_order_relaxed),
             static_cast<int>(v & 0xffffu));
        done_.fetch_add(1, std::memory_order_release);
        v = next_.load(std::memory_order_acquire);
    }
}

void BandPool::workerLoop() {
    uint32_t seen = 0;
    for (;;) {
        uint32_t gen = generation_.load(std::memory_order_acquire);
        if (gen == seen) {
            auto until = std::chrono::steady_clock::now() + kSpin;
            for (int i = 0; gen == seen; ++i) {
                MA_POOL_PAUSE();
                gen = generation_.load(std::memory_order_acquire);
                if ((i & 63) == 63 && std::chrono::steady_clock::now() > until) break;
            }
        }
        if (gen == seen) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(
                lock, [&] { return stop_ || generation_.load(std::memory_order_acquire) != seen; });
            if (stop_) return;
            gen = generation_.load(std::memory_order_acquire);
        }
        seen = gen;
        takePieces(gen);
    }
}

}  // namespace ma::render
