#include "parallel_decoder.h"

#include "lh_decoder.h"
#include "lh_params.h"
#include "worker_budget.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace unlha::lh {
namespace {

struct Job {
    Segment seg;
    std::vector<std::uint8_t> bytes; // the stream bytes of the segment
    std::uint64_t from = 0;          // stream offset of bytes[0]
    bool decoded = false;            // seg holds the result (else: not decoded, see tooLong)
    bool tooLong = false;            // the record puts more stream bytes in it than any segment takes
    std::exception_ptr error;
};

// Workers decode the queued jobs in order; the caller takes them in the same order.
class Workers {
public:
    Workers(Method m, unsigned threads)
        : m_(m),
          threads_(threads),
          budget_(std::max(threads, std::max(1u, std::thread::hardware_concurrency())))
    {}
    ~Workers()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto &w : workers_) {
            w.join();
            giveWorkerSlot();
        }
    }
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;

    std::size_t size()
    {
        std::lock_guard lock(mutex_);
        return jobs_.size();
    }
    void add(std::unique_ptr<Job> job)
    {
        const bool decode = !job->tooLong;
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        if (decode && workers_.size() < threads_ && takeWorkerSlot(workers_.empty(), budget_)) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (...) {
                giveWorkerSlot();
                throw;
            }
        }
        wake_.notify_one();
    }
    // The oldest job once its worker is done with it; rethrows what the worker threw.
    std::unique_ptr<Job> takeOldest()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return finished(*jobs_.front()); });
        std::unique_ptr<Job> job = std::move(jobs_.front());
        jobs_.pop_front();
        if (taken_ > 0)
            --taken_;
        lock.unlock();
        if (job->error)
            std::rethrow_exception(job->error);
        return job;
    }
    // Every job still queued, once no worker holds one.
    std::deque<std::unique_ptr<Job>> drain()
    {
        std::unique_lock lock(mutex_);
        stop_ = true;
        wake_.notify_all();
        done_.wait(lock, [this] { return busy_ == 0; });
        return std::move(jobs_);
    }

private:
    static bool finished(const Job &j) { return j.decoded || j.tooLong || j.error; }

    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || taken_ < jobs_.size(); });
            if (stop_)
                return;
            Job &job = *jobs_[taken_++];
            if (job.tooLong)
                continue;
            ++busy_;
            lock.unlock();
            try {
                decodeSegment(m_, job.seg);
            } catch (...) {
                job.error = std::current_exception();
            }
            lock.lock();
            --busy_;
            job.decoded = true;
            done_.notify_all();
        }
    }

    Method m_;
    unsigned threads_;
    unsigned budget_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::unique_ptr<Job>> jobs_; // oldest first
    std::size_t taken_ = 0;                 // jobs_[0, taken_) are with a worker or done
    unsigned busy_ = 0;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

// Serves bytes already read from the stream, then the rest of it.
class ReplayReader : public ByteReader {
public:
    ReplayReader(std::vector<std::uint8_t> bytes, ByteReader &in)
        : bytes_(std::move(bytes)),
          in_(in)
    {}
    std::size_t read(std::uint8_t *buf, std::size_t n) override
    {
        if (at_ < bytes_.size()) {
            const std::size_t k = std::min(n, bytes_.size() - at_);
            std::memcpy(buf, bytes_.data() + at_, k);
            at_ += k;
            return k;
        }
        return in_.read(buf, n);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
    ByteReader &in_;
};

// Most stream bytes a segment may take: more than incompressible data ever costs.
constexpr std::uint64_t kMaxSegmentStream = kSegmentBytes + kSegmentBytes / 4 + 4096;

} // namespace

DecodeResult decodeSegmented(Method m, ByteReader &in, std::uint64_t packedSize, std::uint64_t originalSize,
                             ByteWriter &out, const ProgressFn &progress, const std::vector<std::uint32_t> &segmentBits,
                             unsigned threads)
{
    // Where the segments start. A record that cannot describe this stream is passed over.
    const std::uint64_t count = segmentBits.size() + 1;
    if ((originalSize + kSegmentBytes - 1) / kSegmentBytes != count)
        return decodeLh(m, in, packedSize, originalSize, out, progress);
    std::vector<std::uint64_t> start(count, 0);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (segmentBits[i] == 0)
            return decodeLh(m, in, packedSize, originalSize, out, progress);
        start[i + 1] = start[i] + segmentBits[i];
    }
    if (start.back() >= packedSize * 8)
        return decodeLh(m, in, packedSize, originalSize, out, progress);
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());

    const std::size_t history = paramsFor(m).maxDistance();
    Workers workers(m, threads);
    std::uint64_t readPos = 0; // stream bytes read from `in`
    std::uint8_t lastByte = 0; // the last of them
    std::uint64_t queued = 0;
    bool stopQueue = false;
    // Queues segment j with its stream bytes [start/8, end), the byte both share included.
    // Jobs done with, kept for their buffers: a segment's 1 MiB and more would otherwise be
    // mapped and unmapped for each one.
    std::vector<std::unique_ptr<Job>> spare;
    const auto queue = [&](std::uint64_t j) {
        std::unique_ptr<Job> job;
        if (spare.empty()) {
            job = std::make_unique<Job>();
        } else {
            job = std::move(spare.back());
            spare.pop_back();
            job->decoded = job->tooLong = false;
            job->error = nullptr;
            job->seg.ok = false;
        }
        const std::uint64_t from = start[j] / 8;
        const std::uint64_t to = j + 1 < count ? (start[j + 1] + 7) / 8 : packedSize;
        job->from = from;
        if (to - from > kMaxSegmentStream) {
            job->tooLong = true;
            stopQueue = true;
        } else {
            const auto want = static_cast<std::size_t>(to - from);
            job->bytes.resize(want);
            std::size_t have = 0;
            if (from < readPos) // the last byte of the segment before
                job->bytes[have++] = lastByte;
            while (have < job->bytes.size()) {
                const std::size_t got = in.read(job->bytes.data() + have, job->bytes.size() - have);
                if (got == 0)
                    break; // short: the segment fails and the stream is decoded as one from there
                have += got;
                readPos += got;
            }
            job->bytes.resize(have);
            if (have)
                lastByte = job->bytes.back();
            Segment &s = job->seg;
            s.data = job->bytes.data();
            s.size = job->bytes.size();
            s.skipBits = static_cast<unsigned>(start[j] % 8);
            s.bits = j + 1 < count ? start[j + 1] - start[j] : 0;
            s.outLen = static_cast<std::size_t>(j + 1 < count ? kSegmentBytes : originalSize - j * kSegmentBytes);
            s.first = j == 0;
            s.last = j + 1 == count;
            if (have < want) // the stream ends early: nothing follows
                stopQueue = true;
        }
        workers.add(std::move(job));
        ++queued;
    };

    // The output goes out in the pieces decoding as one stream writes (see outputChunk()),
    // so that a failure leaves the same bytes written: each piece ends at the first symbol
    // end at least a chunk past the one before. What comes after the last piece's end waits
    // in the segment before (`prev`) or this one.
    const std::size_t chunk = outputChunk(originalSize);
    DecodeResult r;
    const auto emit = [&](const std::uint8_t *p, std::size_t n) {
        r.crc = crc16(r.crc, p, n);
        out.write(p, n);
    };
    std::uint64_t written = 0; // output bytes handed on (the last piece's end)
    std::unique_ptr<Job> prev;
    for (std::uint64_t i = 0; i < count; ++i) {
        while (queued < count && !stopQueue && workers.size() < 2 * std::size_t{threads} + 2)
            queue(queued);
        std::unique_ptr<Job> job = workers.takeOldest();
        const std::uint64_t base = i * kSegmentBytes;
        if (!job->decoded || !job->seg.ok) {
            // From here on as one stream: its bytes so far, then the rest of `in`.
            std::deque<std::unique_ptr<Job>> rest = workers.drain();
            std::vector<std::uint8_t> bytes = std::move(job->bytes);
            std::uint64_t end = job->from + bytes.size();
            for (const auto &j : rest) {
                const std::uint64_t skip = end - j->from; // 0 or the shared byte
                if (j->bytes.size() > skip)
                    bytes.insert(bytes.end(), j->bytes.begin() + static_cast<std::ptrdiff_t>(skip), j->bytes.end());
                end = std::max(end, j->from + j->bytes.size());
            }
            if (job->tooLong) { // nothing of this segment was read yet
                bytes.clear();
                if (readPos > job->from)
                    bytes.push_back(lastByte);
            }
            ReplayReader replay(std::move(bytes), in);
            Resume from;
            from.skipBits = static_cast<unsigned>(start[i] % 8);
            from.crc = r.crc;
            from.progressBase = written;
            from.streamSize = originalSize;
            if (prev) {
                const std::uint8_t *const data = prev->seg.buf.data() + history;
                const std::size_t at = static_cast<std::size_t>(written - (base - kSegmentBytes));
                from.history = data + at - history;
                from.held = data + at;
                from.heldLen = static_cast<std::size_t>(base - written);
            }
            const DecodeResult d =
                decodeLh(m, replay, packedSize - job->from, originalSize - written, out, progress, from);
            return {written + d.outputBytes, d.crc};
        }
        Segment &s = job->seg;
        if (prev)
            resolve(m, s, prev->seg.buf.data() + history + kSegmentBytes - history);
        const std::uint8_t *const data = s.buf.data() + history;
        // The pieces that end in this segment: the waiting bytes of the one before, then its own.
        for (;;) {
            const std::uint64_t want = written + chunk;
            if (want > base + s.outLen)
                break;
            // The first symbol end at or after `want`.
            std::size_t k = static_cast<std::size_t>(want - base);
            std::size_t word = k / 64;
            std::uint64_t bitsLeft = s.ends[word] & (~std::uint64_t{0} << (k % 64));
            while (!bitsLeft && ++word < s.ends.size())
                bitsLeft = s.ends[word];
            if (!bitsLeft)
                break;
            const std::size_t e = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bitsLeft));
            if (e > s.outLen)
                break;
            if (written < base) {
                const std::uint8_t *const before = prev->seg.buf.data() + history;
                const std::size_t at = static_cast<std::size_t>(written - (base - kSegmentBytes));
                emit(before + at, kSegmentBytes - at);
                written = base;
            }
            emit(data + (written - base), e - static_cast<std::size_t>(written - base));
            written = base + e;
            if (progress)
                progress(written);
        }
        if (i + 1 == count && written < originalSize) {
            // The rest, in one piece as the stream's end writes it.
            if (written < base) {
                const std::uint8_t *const before = prev->seg.buf.data() + history;
                const std::size_t at = static_cast<std::size_t>(written - (base - kSegmentBytes));
                emit(before + at, kSegmentBytes - at);
                written = base;
            }
            emit(data + (written - base), static_cast<std::size_t>(originalSize - written));
            written = originalSize;
            if (progress)
                progress(written);
        }
        if (prev)
            spare.push_back(std::move(prev));
        prev = std::move(job);
    }
    r.outputBytes = written;
    return r;
}

} // namespace unlha::lh
