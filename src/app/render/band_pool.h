#pragma once
// A few threads kept for the life of a renderer that share out numbered pieces of one job
// with the thread that asks for it (which takes pieces too). Made for work handed out
// several times a frame: between jobs the threads sleep in the kernel (a futex), so a job
// costs no thread start-up, and on a machine shared with other work an idle pool takes no
// core from it nor holds up the thread it waits for.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace ma::render {

class BandPool {
public:
    using Piece = void (*)(void* context, int index);
    /// `threads` counts the calling thread too: 1 or fewer does every piece on the caller.
    explicit BandPool(int threads);
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }
    /// Calls piece(context, i) once for each i in [0, pieces), on any of the threads, and
    /// returns when all have returned. Not to be called from two threads at once.
    void run(int pieces, Piece piece, void* context);
    /// A hint that a job comes soon. The threads sleep until a job is handed out; a wake-up
    /// costs a few microseconds, less than spinning took from a busy machine.
    void expect() {}
    /// One thread fewer than the cores this process may run on, at most eight: beyond that
    /// the frame's memory traffic, not the threads, sets the pace.
    static int defaultThreads();

private:
    void workerLoop();
    void takePieces(uint32_t generation);

    std::vector<std::thread> workers_;
    std::atomic<bool> stop_{false};
    // Bumped for every job (and to stop): the threads sleep on it.
    std::atomic<uint32_t> generation_{0};
    // The job's generation (high half), its number of pieces and the next piece to take
    // (16 bits each): a thread late from an earlier job cannot take a piece of the next.
    std::atomic<uint64_t> next_{0};
    // Pieces of the current job done: the caller sleeps on it.
    std::atomic<int> done_{0};
    std::atomic<Piece> piece_{nullptr};
    std::atomic<void*> context_{nullptr};
};

}  // namespace ma::render
