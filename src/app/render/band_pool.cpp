#include "app/render/band_pool.h"

#include <algorithm>
#include <chrono>

#if defined(__linux__)
#include <sched.h>
#endif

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
// After a call to expect(): long enough to cover the writing down of a frame, so the threads
// are awake when its drawing is handed out (waking a sleeping thread may take a while on a
// busy machine, and until then the caller draws alone).
constexpr auto kExpectSpin = std::chrono::milliseconds(4);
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
#if defined(__linux__)
    // The cores this process may run on, not the machine's: spinning threads beyond them
    // (a container, taskset) only take turns on the same cores and slow every frame.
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
    // Only sleeping threads need waking: the call to the kernel may hand the caller's core
    // to another thread, which on a busy machine costs far more than the job.
    if (sleepers_.load(std::memory_order_seq_cst) > 0) {
        { std::lock_guard<std::mutex> lock(mutex_); }  // one going to sleep now sees the job
        wake_.notify_all();
    }
    takePieces(gen);
    while (done_.load(std::memory_order_acquire) < pieces) MA_POOL_PAUSE();
}

void BandPool::expect() {
    if (workers_.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++expected_;
    }
    wake_.notify_all();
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
    using Clock = std::chrono::steady_clock;
    uint32_t seen = 0;
    uint64_t expected = 0;
    Clock::time_point awakeUntil{};  // spinning, not sleeping, until then
    for (;;) {
        uint32_t gen = generation_.load(std::memory_order_acquire);
        for (int i = 0; gen == seen; ++i) {
            if ((i & 63) == 0 && Clock::now() > awakeUntil) break;
            MA_POOL_PAUSE();
            gen = generation_.load(std::memory_order_acquire);
        }
        if (gen == seen) {
            std::unique_lock<std::mutex> lock(mutex_);
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            wake_.wait(lock, [&] {
                return stop_ || expected_ != expected ||
                       generation_.load(std::memory_order_acquire) != seen;
            });
            sleepers_.fetch_sub(1, std::memory_order_relaxed);
            if (stop_) return;
            gen = generation_.load(std::memory_order_acquire);
            if (expected_ != expected) {  // woken ahead of jobs: watch for them
                expected = expected_;
                awakeUntil = Clock::now() + kExpectSpin;
            }
            if (gen == seen) continue;
        }
        seen = gen;
        takePieces(gen);
        awakeUntil = std::max(awakeUntil, Clock::now() + kSpin);
    }
}

}  // namespace ma::render
