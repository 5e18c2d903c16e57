// The threaded POST with a watchdog over the HTTP layer's cancel flag and byte count.
#include "remote/watchdogpost.h"

#include <chrono>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include "foundation/log.h"
#include "port/clock.h"
#include "port/files.h"
#include "port/http.h"
#include "port/settings.h"
#include "remote/posthelpers.h"

namespace ql {
namespace {

// These two names go into the log lines as the speaker, so the caller's and the worker's steps can
// be told apart when both threads write to one log.
const char kCaller[] = "PostDataToServiceEx";
const char kWorker[] = "PostDataToServiceThreadProc";
constexpr char kFormType[] = "Content-Type: application/x-www-form-urlencoded\r\n";

// A setting of 0 or less falls back to 30000. A period of 0 would end the first wait at once, and
// an exchange without reply bytes by then would be cancelled immediately.
std::chrono::milliseconds WatchdogPeriod() {
    long ms = port::SettingInt("PostWatchdogPeriodMs", 30000);
    return std::chrono::milliseconds(ms > 0 ? ms : 30000);
}

// Waits at most `period` for the worker's end; true when it has ended.
bool WaitForEnd(PostDataToServiceJob& job, std::chrono::milliseconds period) {
    // The predicate is tested before the first sleep and after each wake-up. A worker that
    // reported before the caller got here is therefore seen at once, and a spurious wake-up does
    // not count as the end.
    std::unique_lock<std::mutex> lock(job.mutex);
    return job.ended.wait_for(lock, period, [&job] { return job.done; });
}

void ReportEnd(PostDataToServiceJob& job, int exitCode) {
    {
        // The exit code is stored before `done`, both under the mutex the waiter tests `done`
        // with, so whoever sees `done` also finds the code in place.
        std::lock_guard<std::mutex> lock(job.mutex);
        job.exitCode = exitCode;
        job.done = true;
    }
    // Notifying after the lock is gone lets the woken caller take the mutex without blocking on
    // this thread.
    job.ended.notify_all();
}

// Turns the job into one blocking POST and its outcome into a PostToServiceExit code. Body, cancel
// flag and byte counter are passed as pointers into the job, which must outlive the call to
// port::Post.
int Exchange(PostDataToServiceJob& job, LogHookProc log) {
    port::HttpPostRequest request;
    request.url.scheme = job.httpsUrl ? port::UrlScheme::Https : port::UrlScheme::Http;
    request.url.host = job.server;
    request.url.port = static_cast<uint16_t>(job.port);
    request.url.object = job.objectPath;
    request.agent = "TimeStampServer";
    request.headerBlock = job.headerBlock;
    request.secure = false;  // the plain flag set; an https URL still goes over TLS
    request.user = job.user;
    request.password = job.password;
    request.body = job.body.data();
    request.bodyLength = static_cast<size_t>(job.bodyLength);
    request.replyFile = job.replyFile;
    request.cancel = &job.cancel;
    request.received = &job.received;
    request.lowSpeedAbort = false;  // the watchdog is the stall rule of this road
    const std::string where = port::UrlForLog(request.url);
    log("%s...1:%u: POST %s, %d bytes", kWorker, port::TickCount(), where.c_str(), job.bodyLength);

    port::HttpPostResult result = port::Post(request);
    switch (result.failure) {
        case port::HttpFailure::None:
            break;
        case port::HttpFailure::Connect:
            log("%s...2:%u: no connection: %s", kWorker, port::TickCount(), result.message.c_str());
            return kPostExitNoConnection;
        case port::HttpFailure::Send:
            log("%s...5:%u: not sent: %s", kWorker, port::TickCount(), result.message.c_str());
            return kPostExitSendFailed;
        default:
            OutputDebugPrintf("%s: %s: %.1024s", kWorker, where.c_str(), result.message.c_str());
            log("%s...9:%u: %s", kWorker, port::TickCount(), result.message.c_str());
            return kPostExitException;
    }
    // Any other status is a failure, a 204 or 206 as well. Deleting the file keeps an error page
    // from being taken for the reply.
    if (result.status != 200) {
        log("%s...8:%u: status %ld", kWorker, port::TickCount(), result.status);
        port::DeleteFile(job.replyFile);
        return kPostExitNotOk;
    }
    log("%s...7:%u: status 200, %u bytes", kWorker, port::TickCount(), job.received.load());
    return kPostExitOk;
}

}  // namespace

// Form encoding reads a bare "+" as a space, which would damage Base64 text. "a+b" becomes
// "a%2Bb", 3 bytes to 5; an existing "%" stays as it is, so text escaped earlier is not escaped
// twice.
std::string EscapePlusSigns(const std::string& body) {
    std::string out;
    out.reserve(body.size());
    for (char c : body) {
        if (c == '+') {
            out += "%2B";
        } else {
            out += c;
        }
    }
    return out;
}

// No exception may leave a thread's function, as that would end the process. Turning it into an
// exit code here also makes sure that ReportEnd still runs and wakes the caller.
int PostDataToServiceThreadProc(PostDataToServiceJob& job) {
    LogHookProc log = GetLogHook();
    try {
        return Exchange(job, log);
    } catch (const std::exception& e) {
        OutputDebugPrintf("%s: %.1024s", kWorker, e.what());
        return kPostExitException;
    } catch (...) {
        return kPostExitException;
    }
}

int PostDataToServiceEx(const std::string& url, const char* body, const std::string& replyFile) {
    LogHookProc log = GetLogHook();
    std::shared_ptr<PostDataToServiceJob> job;
    try {
        port::Url parsed;
        if (!port::ParseUrl(url, parsed)) {
            log("%s...1:%u: the URL cannot be parsed", kCaller, port::TickCount());
            return kPostToServiceBadUrl;
        }
        job = std::make_shared<PostDataToServiceJob>();
        // A null body is posted as an empty one. The length is taken after escaping because the
        // header block must announce the bytes really sent: 5 for "a+b", not 3.
        job->bodyText = EscapePlusSigns(body ? std::string(body) : std::string());
        job->bodyLength = static_cast<int>(job->bodyText.size());
        job->headerBlock = BuildPostHeaderBlock(kFormType, true, job->bodyLength, parsed.host);
        job->server = parsed.host;
        job->objectPath = parsed.object;
        job->body.assign(job->bodyText.begin(), job->bodyText.end());
        job->port = parsed.port;
        job->httpsUrl = parsed.scheme == port::UrlScheme::Https;
        job->replyFile = replyFile;
        log("%s...4:%u: %s, %d bytes", kCaller, port::TickCount(), port::UrlForLog(parsed).c_str(), job->bodyLength);
    } catch (const std::exception& e) {
        log("%s...5:%u: %.1024s", kCaller, port::TickCount(), e.what());
        return kPostToServiceException;
    } catch (...) {
        return kPostToServiceException;
    }

    std::thread worker;
    try {
        // The lambda captures the shared pointer by value, which keeps the job alive for the
        // worker. The exchange runs while ReportEnd's argument is evaluated, so the end is
        // reported after it has finished.
        worker = std::thread([job] { ReportEnd(*job, PostDataToServiceThreadProc(*job)); });
    } catch (const std::system_error& e) {
        log("%s...5:%u: no worker thread: %.1024s", kCaller, port::TickCount(), e.what());
        return kPostToServiceNoExitCode;
    }

    // Waits of one period each, for as long as each brings new reply bytes.
    const std::chrono::milliseconds period = WatchdogPeriod();
    bool ended = WaitForEnd(*job, period);
    // Starting from 0 means that a first period without a single reply byte counts as a stall.
    // With 30000 ms periods and counts of 4096, 8192 and 8192, the third check cancels after about
    // 90 seconds.
    uint32_t previous = 0;
    while (!ended) {
        uint32_t now = job->received.load();
        if (now == previous) break;
        previous = now;
        ended = WaitForEnd(*job, period);
    }
    if (!ended) {
        // The flag has to be set before the join; otherwise the caller would wait on the silent
        // server itself.
        job->cancel = true;
        worker.join();
        log("%s...8:%u: stalled after %u bytes; cancelled", kCaller, port::TickCount(), previous);
        return kPostToServiceStalled;
    }
    worker.join();
    // Read without the mutex: the join has already made all the worker's writes visible here.
    int exitCode = job->exitCode;
    log("%s...10:%u: worker exit %d", kCaller, port::TickCount(), exitCode);
    // The worker's different failure codes all become one result; the log line above keeps the
    // exact code.
    return exitCode == kPostExitOk ? kPostToServiceOk : kPostToServiceFailed;
}

}  // namespace ql
