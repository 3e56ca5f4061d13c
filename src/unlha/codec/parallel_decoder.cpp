#include "parallel_decoder.h"

#include "lh_decoder.h"
#include "lh_params.h"
#include "worker_budget.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace unlha::lh {
namespace {

struct Job {
    Segment seg;
    std::vector<std::uint8_t> bytes; // the stream bytes of the segment
    std::uint64_t from = 0;          // stream offset of bytes[0]
    bool tooLong = false;            // the record puts more stream bytes in it than any segment takes
    // Under the workers' lock:
    bool decoded = false; // decodeSegment() is done: seg.ok tells how it went
    bool final = false;   // resolved, seg.buf holds its output and crc its CRC
    std::exception_ptr error;
    std::uint16_t crc = 0;

    void reset()
    {
        tooLong = decoded = final = false;
        error = nullptr;
        seg.ok = false;
    }
    bool failed() const { return tooLong || error || (decoded && !seg.ok); }
};

// A segment is placed in writes of this size. The page cache takes a write's pages in blocks
// (folios) up to its size, and Linux clears blocks of 256 KiB and more as it allocates them:
// on ext4, 1 GiB in writes of 1 MiB took 1.4 to 2.5 s, in writes of 128 KiB 0.25 s.
constexpr std::size_t kPlacePiece = 128 * 1024;

// Decoding threads for an output that places its bytes. The thread that writes takes a
// segment in about a sixth of the time one takes to decode it.
constexpr unsigned kPlacingWorkers = 8;

// How often the reader looks for room in a full queue (and, once all is read, for segments
// handed back to free).
constexpr std::chrono::microseconds kReaderPoll{100};

// A reader thread queues the segments with their stream bytes, at most `limit` at a time.
// Workers decode them in order, and resolve each one's bytes from the history as soon as the
// segment before it is final there: the last maxDistance() bytes of a segment first, which
// lets the next one start, then the rest and its CRC. Resolving comes before decoding, as
// every later segment waits for it. The caller takes the segments in order once they are
// final (or failed), and hands each back when the one after it is final.
class Workers {
public:
    Workers(Method m, unsigned threads, std::size_t limit)
        : m_(m),
          history_(paramsFor(m).maxDistance()),
          threads_(threads),
          budget_(std::max(threads, std::max(1u, std::thread::hardware_concurrency()))),
          limit_(limit),
          queued_(std::min<std::size_t>(limit, 4))
    {}
    ~Workers()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        workers_.join();
    }
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;

    // For the reader: a job to fill once fewer than `limit` are queued, and fewer than two
    // per worker (and two more) where the cores the process shares gave this stream fewer
    // workers (one kept from a segment done with, for its buffers), or null once reading is
    // to stop.
    std::unique_ptr<Job> room()
    {
        std::unique_lock lock(mutex_);
        readerWaits_ = true;
        // Woken by a worker that takes a segment; the room the caller makes by handing one
        // back is looked for every kReaderPoll, as waking this thread would cost the caller,
        // which writes the output, more than the look costs here.
        while (!stopReading_ && jobs_.size() >= queued_)
            space_.wait_for(lock, kReaderPoll);
        readerWaits_ = false;
        if (stopReading_)
            return nullptr;
        if (spare_.empty())
            return std::make_unique<Job>();
        std::unique_ptr<Job> job = std::move(spare_.back());
        spare_.pop_back();
        job->reset();
        return job;
    }
    // The reader queues no more: all read, or `error` (rethrown to the caller when it comes
    // to a segment not queued).
    void readerDone(std::exception_ptr error = nullptr)
    {
        {
            std::lock_guard lock(mutex_);
            readerDone_ = true;
            readerError_ = error;
        }
        done_.notify_all();
        wake_.notify_all(); // perhaps nothing is left to do
    }
    // For the reader once all is read: until reading is to stop, frees the segments handed
    // back, and what the final ones still queued need no more (their stream bytes and
    // sources), so that their memory goes while the last segments are written, not after.
    void freeSpares()
    {
        std::unique_lock lock(mutex_);
        while (!stopReading_) {
            std::vector<std::unique_ptr<Job>> spare = std::move(spare_);
            spare_.clear();
            std::vector<std::unique_ptr<std::uint16_t[]>> sources;
            std::vector<std::vector<std::uint8_t>> bytes;
            for (const auto &job : jobs_)
                if (job->final && !job->bytes.empty()) {
                    sources.push_back(std::move(job->seg.source));
                    job->seg.sourceSize = 0;
                    bytes.push_back(std::move(job->bytes));
                    job->bytes.clear();
                    job->seg.data = nullptr;
                    job->seg.size = 0;
                }
            lock.unlock();
            spare.clear();
            sources.clear();
            bytes.clear();
            lock.lock();
            space_.wait_for(lock, kReaderPoll, [this] { return stopReading_; });
        }
    }
    void stopReading()
    {
        {
            std::lock_guard lock(mutex_);
            stopReading_ = true;
        }
        space_.notify_all();
    }
    void add(std::unique_ptr<Job> job)
    {
        const bool decode = !job->tooLong;
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        if (!decode)
            done_.notify_all(); // failed as it is
        if (decode && workers_.size() < threads_) {
            workers_.startIfRoom(threads_, budget_, [this] { work(); });
            std::lock_guard lock(mutex_);
            queued_ = std::min(limit_, 2 * std::max<std::size_t>(workers_.size(), 1) + 2);
        }
        wake_.notify_one();
    }
    // Segment i once it is final or failed; rethrows what its worker threw. It stays queued
    // (the next segment's history) until release().
    Job &settled(std::uint64_t i)
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return i < end() ? at(i).final || at(i).failed() : readerDone_; });
        if (i >= end()) {
            if (readerError_)
                std::rethrow_exception(readerError_);
            throw std::logic_error("segment not queued"); // the reader stops only after a failed one
        }
        Job &job = at(i);
        lock.unlock();
        if (job.error)
            std::rethrow_exception(job.error);
        return job;
    }
    // The oldest segment, once the one after it is final (no worker reads it any more): kept
    // for its buffers.
    void release()
    {
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(jobs_.front()));
        jobs_.pop_front();
        ++first_;
    }
    // Every segment still queued, from segment `from` on, once no worker holds one (and the
    // reader is stopped and joined).
    std::deque<std::unique_ptr<Job>> drain(std::uint64_t from)
    {
        std::unique_lock lock(mutex_);
        stop_ = true;
        wake_.notify_all();
        done_.wait(lock, [this] { return busy_ == 0; });
        while (first_ < from && !jobs_.empty()) {
            jobs_.pop_front();
            ++first_;
        }
        return std::move(jobs_);
    }

private:
    Job &at(std::uint64_t i) { return *jobs_[static_cast<std::size_t>(i - first_)]; }
    std::uint64_t end() const { return first_ + jobs_.size(); }
    // Segment chain_ is decoded, and whole.
    bool canChain()
    {
        if (chain_ >= end())
            return false;
        const Job &j = at(chain_);
        return j.decoded && !j.failed();
    }
    bool canResolve() { return !resolving_ && canChain(); }
    // All is read, and every segment decoded and resolved but those a worker holds.
    bool finished() { return readerDone_ && next_ >= end() && chain_ >= end() && bodies_.empty() && !resolving_; }

    // The maxDistance() bytes before segment i (the end of segment i - 1), or null for the first.
    const std::uint8_t *historyOf(std::uint64_t i)
    {
        if (i == 0)
            return nullptr;
        const Job &prev = at(i - 1); // queued until segment i is final
        return prev.seg.buf.data() + history_ + prev.seg.outLen - history_;
    }

    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock,
                       [this] { return stop_ || canResolve() || !bodies_.empty() || next_ < end() || finished(); });
            if (stop_)
                return;
            if (finished()) {
                // Every segment is final: the thread ends, and frees its buffers while the
                // last segments are written.
                wake_.notify_all();
                return;
            }
            if (canResolve()) {
                // The last bytes of each segment in turn, as far as the segments are decoded:
                // one worker carries the chain on instead of handing each step to the next.
                resolving_ = true;
                ++busy_;
                do {
                    const std::uint64_t i = chain_;
                    Segment &s = at(i).seg;
                    const std::uint8_t *const history = historyOf(i);
                    lock.unlock();
                    if (history)
                        resolve(m_, s, history, s.outLen > history_ ? s.outLen - history_ : 0, s.outLen);
                    lock.lock();
                    ++chain_;
                    bodies_.push_back(i);
                    wake_.notify_one();
                } while (!stop_ && canChain());
                resolving_ = false;
                --busy_;
                continue;
            }
            if (!bodies_.empty()) {
                // The rest of a segment whose last bytes are done, and its CRC.
                const std::uint64_t i = bodies_.front();
                bodies_.pop_front();
                Job &job = at(i);
                const std::uint8_t *const history = historyOf(i);
                ++busy_;
                lock.unlock();
                Segment &s = job.seg;
                if (history)
                    resolve(m_, s, history, 0, s.outLen > history_ ? s.outLen - history_ : 0);
                job.crc = crc16(0, s.buf.data() + history_, s.outLen);
                lock.lock();
                --busy_;
                job.final = true;
                done_.notify_all();
                continue;
            }
            Job &job = at(next_++);
            // The reader refills the queue as the workers take from it, woken here rather than
            // by the caller, which writes the output.
            const bool read = readerWaits_ && !readerDone_ && jobs_.size() < queued_;
            if (job.tooLong)
                continue;
            ++busy_;
            lock.unlock();
            if (read)
                space_.notify_one();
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
    std::size_t history_;
    unsigned threads_;
    unsigned budget_;
    std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable wake_;  // workers: a job to decode or resolve, or none left
    std::condition_variable done_;  // the caller: a segment final or failed, or the reader done
    std::condition_variable space_; // the reader: room for another job
    std::vector<std::unique_ptr<Job>> spare_;
    std::deque<std::unique_ptr<Job>> jobs_; // oldest first: segment first_ + k at k
    std::uint64_t first_ = 0;
    std::uint64_t next_ = 0;           // the next segment to decode
    std::uint64_t chain_ = 0;          // the next segment to resolve: those before it are final in their last bytes
    bool resolving_ = false;           // a worker resolves segment chain_
    std::deque<std::uint64_t> bodies_; // segments whose last bytes are resolved, but not the rest
    unsigned busy_ = 0;
    bool stop_ = false;
    bool stopReading_ = false;
    bool readerWaits_ = false; // in room(), for a worker to wake
    std::size_t queued_;       // how many segments the reader queues: limit_, and two a worker and two
    bool readerDone_ = false;
    std::exception_ptr readerError_;
    SlottedThreads workers_;
};

// Joins the reader thread on every way out, before the workers go.
class Reader {
public:
    Reader(Workers &workers, std::thread t)
        : workers_(workers),
          thread_(std::move(t))
    {}
    ~Reader() { stop(); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;
    void stop()
    {
        workers_.stopReading();
        if (thread_.joinable())
            thread_.join();
    }

private:
    Workers &workers_;
    std::thread thread_;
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
    // A file takes each segment whole at its place as soon as it is final: this thread does
    // nothing else, so the writes, which a file takes one at a time, follow one another.
    PlacingWriter *const placing = out.placing();
    const std::uint64_t placeAt = placing ? placing->position() : 0;
    // One thread writes a file; a few decoding threads keep up with it, and more only slow it
    // down (they share the memory it copies through, and their buffers make the start slower).
    const unsigned workerCount = placing ? std::min(threads, kPlacingWorkers) : threads;
    Workers workers(m, workerCount, 2 * std::size_t{workerCount} + 2);
    // The reader's; the caller's once the reader is joined.
    std::uint64_t readPos = 0; // stream bytes read from `in`
    std::uint8_t lastByte = 0; // the last of them
    // Fills `job` as segment j with its stream bytes [start/8, end), the byte both share
    // included; false when no segment follows it (its stream is too long or ends early).
    const auto fill = [&](Job &job, std::uint64_t j) {
        const std::uint64_t from = start[j] / 8;
        const std::uint64_t to = j + 1 < count ? (start[j + 1] + 7) / 8 : packedSize;
        job.from = from;
        if (to - from > kMaxSegmentStream) {
            job.tooLong = true;
            return false;
        }
        const auto want = static_cast<std::size_t>(to - from);
        job.bytes.reserve(kMaxSegmentStream);
        job.bytes.resize(want);
        std::size_t have = 0;
        if (from < readPos) // the last byte of the segment before
            job.bytes[have++] = lastByte;
        while (have < job.bytes.size()) {
            const std::size_t got = in.read(job.bytes.data() + have, job.bytes.size() - have);
            if (got == 0)
                break; // short: the segment fails and the stream is decoded as one from there
            have += got;
            readPos += got;
        }
        job.bytes.resize(have);
        if (have)
            lastByte = job.bytes.back();
        Segment &s = job.seg;
        s.data = job.bytes.data();
        s.size = job.bytes.size();
        s.skipBits = static_cast<unsigned>(start[j] % 8);
        s.bits = j + 1 < count ? start[j + 1] - start[j] : 0;
        s.outLen = static_cast<std::size_t>(j + 1 < count ? kSegmentBytes : originalSize - j * kSegmentBytes);
        s.first = j == 0;
        s.last = j + 1 == count;
        return have == want;
    };
    // Reading the stream (pread on a file, mostly) takes a good part of the time: it goes on
    // beside the caller's writing.
    Reader reader(workers, std::thread([&] {
                      try {
                          for (std::uint64_t j = 0; j < count; ++j) {
                              std::unique_ptr<Job> job = workers.room();
                              if (!job)
                                  break;
                              const bool more = fill(*job, j);
                              workers.add(std::move(job));
                              if (!more)
                                  break;
                          }
                          workers.readerDone();
                      } catch (...) {
                          workers.readerDone(std::current_exception());
                      }
                      workers.freeSpares();
                  }));

    // The output goes out in the pieces decoding as one stream writes (see outputChunk()),
    // so that a failure leaves the same bytes written: each piece ends at the first symbol
    // end at least a chunk past the one before. What comes after the last piece's end waits
    // in the segment before (`prev`) or this one. Placed, the pieces are already written
    // with their segments: they are the steps of the progress alone.
    const std::size_t chunk = outputChunk(originalSize);
    const Crc16Shift pastSegment(kSegmentBytes);
    std::uint16_t crcBefore = 0; // of the output before `prev`, or before this segment
    std::uint64_t written = 0;   // output bytes handed on (the last piece's end)
    const Job *prev = nullptr;
    std::vector<std::uint8_t> joined;
    for (std::uint64_t i = 0; i < count; ++i) {
        Job &job = workers.settled(i);
        const std::uint64_t base = i * kSegmentBytes;
        if (job.failed()) {
            // From here on as one stream: its bytes so far, then the rest of `in`.
            reader.stop();
            std::deque<std::unique_ptr<Job>> rest = workers.drain(i ? i - 1 : 0);
            std::unique_ptr<Job> before;
            if (i) {
                before = std::move(rest.front());
                rest.pop_front();
            }
            std::unique_ptr<Job> failed = std::move(rest.front());
            rest.pop_front();
            std::vector<std::uint8_t> bytes = std::move(failed->bytes);
            std::uint64_t end = failed->from + bytes.size();
            for (const auto &j : rest) {
                const std::uint64_t skip = end - j->from; // 0 or the shared byte
                if (j->bytes.size() > skip)
                    bytes.insert(bytes.end(), j->bytes.begin() + static_cast<std::ptrdiff_t>(skip), j->bytes.end());
                end = std::max(end, j->from + j->bytes.size());
            }
            if (failed->tooLong) { // nothing of this segment was read yet
                bytes.clear();
                if (readPos > failed->from)
                    bytes.push_back(lastByte);
            }
            ReplayReader replay(std::move(bytes), in);
            Resume from;
            from.skipBits = static_cast<unsigned>(start[i] % 8);
            from.crc = crcBefore;
            from.progressBase = written;
            from.streamSize = originalSize;
            if (before) {
                const std::uint8_t *const data = before->seg.buf.data() + history;
                const std::size_t at = static_cast<std::size_t>(written - (base - kSegmentBytes));
                from.crc = crc16(crcBefore, data, at);
                from.history = data + at - history;
                from.held = data + at;
                from.heldLen = static_cast<std::size_t>(base - written);
            }
            if (placing) // the segments placed after the last piece go
                placing->continueAt(placeAt + written);
            const DecodeResult d =
                decodeLh(m, replay, packedSize - failed->from, originalSize - written, out, progress, from);
            return {written + d.outputBytes, d.crc};
        }
        const Segment &s = job.seg;
        const std::uint8_t *const data = s.buf.data() + history;
        if (placing)
            for (std::size_t k = 0; k < s.outLen; k += kPlacePiece)
                placing->writeAt(placeAt + base + k, data + k, std::min(kPlacePiece, s.outLen - k));
        // The piece [written, base + e): one write, as decoding as one stream makes it, even
        // where it starts in the segment before (its bytes and ours joined in `joined`).
        const auto emit = [&](std::size_t e) {
            if (!placing && written < base) {
                const std::uint8_t *const waiting = prev->seg.buf.data() + history;
                const std::size_t at = static_cast<std::size_t>(written - (base - kSegmentBytes));
                joined.resize(kSegmentBytes - at + e);
                std::memcpy(joined.data(), waiting + at, kSegmentBytes - at);
                std::memcpy(joined.data() + (kSegmentBytes - at), data, e);
                out.write(joined.data(), joined.size());
            } else if (!placing) {
                out.write(data + (written - base), e - static_cast<std::size_t>(written - base));
            }
            written = base + e;
            if (progress)
                progress(written);
        };
        // The pieces that end in this segment.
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
            emit(e);
        }
        if (i + 1 == count && written < originalSize)
            emit(static_cast<std::size_t>(originalSize - base)); // the rest, as the stream's end writes it
        if (prev) {
            crcBefore = static_cast<std::uint16_t>(pastSegment(crcBefore) ^ prev->crc);
            workers.release();
        }
        prev = &job;
    }
    if (placing)
        placing->continueAt(placeAt + written);
    // The last segment's CRC joins the rest past its own length.
    return {written, static_cast<std::uint16_t>(Crc16Shift(prev->seg.outLen)(crcBefore) ^ prev->crc)};
}

} // namespace unlha::lh
