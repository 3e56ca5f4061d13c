#include "parallel_encoder.h"

#include "bit_writer.h"
#include "lh_params.h"
#include "segment_encoder.h"
#include "worker_budget.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace unlha::lh {
namespace {

static_assert(kParallelSegment == kSegmentBytes, "the segment record counts in the encoder's segments");

// Reads up to n bytes (fewer only at the end of the input).
std::size_t readFull(ByteReader &in, std::uint8_t *buf, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        const std::size_t k = in.read(buf + got, n - got);
        if (k == 0)
            break;
        got += k;
    }
    return got;
}

struct Job {
    std::vector<std::uint8_t> data; // the window before the segment, then the segment
    std::size_t historyLen = 0;
    std::size_t length = 0; // of the segment
    bool last = false;
    bool done = false;
    SegmentBits result;
    std::exception_ptr error;
};

// Workers take the queued jobs in order; the caller collects them in the same order. At
// most twice as many jobs as workers (and two) are queued or held, which bounds the memory
// whatever the input's size; twice, so that one slow segment (a worker the machine set aside
// for a while) does not leave the others idle at once. Workers start as the jobs come, while
// the process has cores to spare for them (`budget` workers in all, see worker_budget.h).
class Pool {
public:
    Pool(Method m, const EncodeOptions &opt, unsigned threads, unsigned budget)
        : m_(m),
          threads_(threads),
          budget_(budget)
    {
        opt_.level = opt.level;
        opt_.sizeHint = opt.sizeHint;
    }
    ~Pool()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        workers_.join();
    }
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    bool full()
    {
        std::lock_guard lock(mutex_);
        return jobs_.size() >= 2 * workers_.size() + 2;
    }
    bool empty()
    {
        std::lock_guard lock(mutex_);
        return jobs_.empty();
    }
    void add(std::unique_ptr<Job> job)
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        // A member of two segments needs two workers; one needs a worker whatever the others take.
        workers_.startIfRoom(threads_, budget_, [this] { work(); });
        wake_.notify_one();
    }
    // The oldest job once it is done; rethrows what its worker threw.
    std::unique_ptr<Job> takeOldest()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return jobs_.front()->done; });
        std::unique_ptr<Job> job = std::move(jobs_.front());
        jobs_.pop_front();
        --taken_;
        lock.unlock();
        if (job->error)
            std::rethrow_exception(job->error);
        return job;
    }

private:
    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || taken_ < jobs_.size(); });
            if (stop_)
                return;
            Job &job = *jobs_[taken_++];
            lock.unlock();
            try {
                job.result = encodeSegment(m_, opt_, job.data.data(), job.historyLen, job.data.data() + job.historyLen,
                                           job.length, job.last);
                std::vector<std::uint8_t>().swap(job.data);
            } catch (...) {
                job.error = std::current_exception();
            }
            lock.lock();
            job.done = true;
            done_.notify_all();
        }
    }

    Method m_;
    EncodeOptions opt_;
    unsigned threads_;
    unsigned budget_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::unique_ptr<Job>> jobs_; // oldest first
    std::size_t taken_ = 0;                 // jobs_[0, taken_) are with a worker or done
    bool stop_ = false;
    SlottedThreads workers_;
};

unsigned coreCount()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

// Memory grows with the threads (each holds a few segments): more than twice the cores
// would only cost memory.
unsigned threadCount(const EncodeOptions &opt)
{
    const unsigned cores = coreCount();
    return opt.threads > 0 ? std::min(opt.threads, 2 * cores) : cores;
}

} // namespace

EncodeResult encodeMember(Method m, ByteReader &in, ByteWriter &out, const EncodeOptions &opt)
{
    const std::size_t window = paramsFor(m).windowSize;
    EncodeResult r;
    // The segment after `prev`, with the window before it; none (length 0) after a short one.
    const auto readAfter = [&](const Job *prev) {
        auto job = std::make_unique<Job>();
        if (prev && prev->length < kParallelSegment)
            return job;
        job->historyLen = prev ? window : 0;
        // The first buffer follows the size hint, so that a small file costs no more than its
        // size; one byte more sees the end. Should the input be longer, it grows.
        std::size_t room = kParallelSegment;
        if (!prev && opt.sizeHint > 0 && opt.sizeHint < kParallelSegment)
            room = static_cast<std::size_t>(opt.sizeHint) + 1;
        job->data.resize(job->historyLen + room);
        if (prev)
            std::copy(prev->data.end() - static_cast<std::ptrdiff_t>(window), prev->data.end(), job->data.begin());
        job->length = readFull(in, job->data.data() + job->historyLen, room);
        if (job->length == room && room < kParallelSegment) {
            job->data.resize(job->historyLen + kParallelSegment);
            job->length += readFull(in, job->data.data() + job->historyLen + room, kParallelSegment - room);
        }
        job->data.resize(job->historyLen + job->length);
        r.crc = crc16(r.crc, job->data.data() + job->historyLen, job->length);
        r.inputBytes += job->length;
        return job;
    };
    // A segment is the last only when nothing follows it, so the next one is read first.
    std::unique_ptr<Job> cur = readAfter(nullptr);
    std::unique_ptr<Job> next = readAfter(cur.get());
    if (next->length == 0) {
        // One segment: the member's stream as a whole, with progress as it goes.
        const SegmentBits s = encodeSegment(m, opt, nullptr, 0, cur->data.data(), cur->length, true);
        out.write(s.bytes.data(), s.bytes.size());
        r.outputBytes = s.bytes.size();
        r.gaveUp = s.gaveUp || r.outputBytes > opt.giveUpAbove;
        return r;
    }

    BitWriter bw(out);
    std::uint64_t joined = 0; // input bytes whose stream has been written
    // Appends a segment's stream; false once the output is past opt.giveUpAbove.
    const auto append = [&](const Job &job) {
        bw.putBits(job.result.bytes.data(), job.result.bits);
        if (!job.last)
            r.segmentBits.push_back(static_cast<std::uint32_t>(job.result.bits));
        joined += job.length;
        if (opt.progress)
            opt.progress(joined);
        return bw.size() <= opt.giveUpAbove;
    };
    const unsigned threads = threadCount(opt);
    // With one thread the segments are compressed here, one after the other, as the
    // workers would.
    std::unique_ptr<Pool> pool;
    if (threads > 1)
        pool = std::make_unique<Pool>(m, opt, threads, std::max(threads, coreCount()));
    EncodeOptions one;
    one.level = opt.level;
    one.sizeHint = opt.sizeHint;
    for (;;) {
        cur->last = next->length == 0;
        const bool last = cur->last;
        if (pool) {
            while (pool->full())
                if (!append(*pool->takeOldest())) {
                    r.gaveUp = true;
                    return r;
                }
            pool->add(std::move(cur));
        } else {
            cur->result = encodeSegment(m, one, cur->data.data(), cur->historyLen, cur->data.data() + cur->historyLen,
                                        cur->length, last);
            if (!append(*cur)) {
                r.gaveUp = true;
                return r;
            }
        }
        if (last)
            break;
        cur = std::move(next);
        next = readAfter(cur.get());
    }
    while (pool && !pool->empty())
        if (!append(*pool->takeOldest())) {
            r.gaveUp = true;
            return r;
        }
    bw.finish();
    r.outputBytes = bw.size();
    r.gaveUp = r.outputBytes > opt.giveUpAbove;
    return r;
}

} // namespace unlha::lh
