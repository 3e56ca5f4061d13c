// The library's C functions over the command executor.
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "command/execute.h"
#include "unlha.h"
#include "unlha_errors.h"
#include "unlha_version.h"

namespace {

// Calls run at once; writers of one archive take turns through its lock (command/archive_lock.h).
std::atomic<int> g_running{0}; // threads inside Unlha()
std::atomic<int> g_backgroundMode{0};

std::mutex g_progressMutex;
UnlhaProgressCallback g_progress = nullptr;
void *g_progressUser = nullptr;

// Collects the messages for the caller's buffer and passes progress on, at most every
// 40 ms within a file; the first and the last report of each file always go through.
class BufferOutput : public unlha::Output {
public:
    BufferOutput()
    {
        std::lock_guard<std::mutex> lock(g_progressMutex);
        callback_ = g_progress;
        user_ = g_progressUser;
    }
    void line(std::string_view text) override { append(text); }
    void error(std::string_view text) override { append(text); }
    void progress(std::uint64_t done, std::uint64_t total) override
    {
        if (!callback_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (done != 0 && done < total && now - last_ < std::chrono::milliseconds(40))
            return;
        last_ = now;
        callback_(done, total, user_);
    }
    const std::string &text() const { return text_; }

private:
    void append(std::string_view t)
    {
        text_.append(t);
        text_.push_back('\n');
    }
    std::string text_;
    UnlhaProgressCallback callback_ = nullptr;
    void *user_ = nullptr;
    std::chrono::steady_clock::time_point last_{};
};

// Copies as much as fits, never cutting a UTF-8 character in two, and terminates.
void copyOut(const std::string &text, char *output, int outputSize)
{
    if (!output || outputSize <= 0)
        return;
    std::size_t n = text.size();
    const std::size_t room = static_cast<std::size_t>(outputSize) - 1;
    if (n > room) {
        n = room;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(output, text.data(), n);
    output[n] = '\0';
}

struct RunningGuard {
    RunningGuard() { ++g_running; }
    ~RunningGuard() { --g_running; }
};

} // namespace

extern "C" {

int16_t Unlha(const char *cmdLine, char *output, int outputSize)
{
    RunningGuard running;
    int code = UNLHA_ERROR_INTERNAL;
    std::string text;
    try {
        BufferOutput out;
        try {
            code = unlha::runCommandLine(cmdLine ? cmdLine : "", out);
        } catch (const std::bad_alloc &) {
            code = UNLHA_ERROR_NO_MEMORY;
            out.error("out of memory");
        } catch (const std::exception &e) {
            code = UNLHA_ERROR_INTERNAL;
            out.error(e.what());
        } catch (...) {
            code = UNLHA_ERROR_INTERNAL;
        }
        text = out.text();
    } catch (const std::bad_alloc &) {
        code = UNLHA_ERROR_NO_MEMORY;
    } catch (...) {
        code = UNLHA_ERROR_INTERNAL;
    }
    copyOut(text, output, outputSize);
    return static_cast<int16_t>(static_cast<uint16_t>(code));
}

int UnlhaGetVersion(void)
{
    return UNLHA_VERSION;
}

int UnLhaGetRunning(void)
{
    return g_running.load();
}

int UnLhaSetBackGroundMode(int mode)
{
    return g_backgroundMode.exchange(mode);
}

void UnlhaSetProgressCallback(UnlhaProgressCallback callback, void *user)
{
    std::lock_guard<std::mutex> lock(g_progressMutex);
    g_progress = callback;
    g_progressUser = callback ? user : nullptr;
}

} // extern "C"
